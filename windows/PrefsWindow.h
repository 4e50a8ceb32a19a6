#pragma once

#include "platform/widgets/Controls.h"
#include "platform/widgets/Window.h"

// The three user preferences: show the window at start, start at login, the
// colour of the tray icon (previewed as it is ticked).
class PrefsWindow : public platform::Window {
    Q_OBJECT
public:
    static PrefsWindow* instance();

    platform::PushButton* btnCancel() const { return control<platform::PushButton>(QStringLiteral("btnCancel")); }
    platform::PushButton* btnOK() const { return control<platform::PushButton>(QStringLiteral("btnOK")); }
    platform::CheckBox* cbShowOnStart() const { return control<platform::CheckBox>(QStringLiteral("cbShowOnStart")); }
    platform::Canvas* Canvas1() const { return control<platform::Canvas>(QStringLiteral("Canvas1")); }
    platform::CheckBox* cbAutoStart() const { return control<platform::CheckBox>(QStringLiteral("cbAutoStart")); }
    platform::CheckBox* cbColourIcon() const { return control<platform::CheckBox>(QStringLiteral("cbColourIcon")); }

    void btnCancel_Action();
    void btnOK_Action();
    void cbColourIcon_Action();
    void Event_Open() override;
    void Event_Close() override;

private:
    friend class platform::Window;
    PrefsWindow();
    void Layout();
    void CreateControls();
};
