#pragma once

#include "platform/widgets/Controls.h"
#include "platform/widgets/Window.h"

// The two message windows: an icon, one text and OK. They differ only in
// their frame: NotifyWindow is a sheet over the front window, NotifyBoxWindow
// a movable box. Each exists once at a time; OK closes it and ends it.
class MessageWindowBase : public platform::Window {
    Q_OBJECT
public:
    platform::PushButton* btnOk() const { return control<platform::PushButton>(QStringLiteral("btnOk")); }
    platform::Label* stMsg() const { return control<platform::Label>(QStringLiteral("stMsg")); }
    platform::Canvas* Canvas1() const { return control<platform::Canvas>(QStringLiteral("Canvas1")); }

protected:
    explicit MessageWindowBase(platform::FrameKind frame);
    void Event_Open() override;

private:
    void Layout();
    void CreateControls();
    void btnOk_Action();
};

class NotifyWindow : public MessageWindowBase {
    Q_OBJECT
public:
    static NotifyWindow* instance();

private:
    friend class platform::Window;
    NotifyWindow() : MessageWindowBase(platform::FrameKind::Sheet) { setObjectName(QStringLiteral("NotifyWindow")); }
};

class NotifyBoxWindow : public MessageWindowBase {
    Q_OBJECT
public:
    static NotifyBoxWindow* instance();

private:
    friend class platform::Window;
    NotifyBoxWindow() : MessageWindowBase(platform::FrameKind::MovableModal)
    {
        setObjectName(QStringLiteral("NotifyBoxWindow"));
    }
};
