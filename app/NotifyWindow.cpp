#include "app/NotifyWindow.h"

MessageWindowBase::MessageWindowBase(platform::FrameKind frame)
    : platform::Window(platform::DialogSettings(QStringLiteral("Untitled"), {387, 146}, frame, false))
{
    Layout();
    CreateControls();
}

void MessageWindowBase::Layout()
{
    // The window's own settings are those given to the constructor.
}

void MessageWindowBase::CreateControls()
{
    auto* ok = create<platform::PushButton>(
        {.name = QStringLiteral("btnOk"), .rect = {287, 106, 80, 20}, .tabIndex = 0, .text = QStringLiteral("OK")});
    ok->Default = true;
    ok->setDefault(true);
    // The one way out: Escape answers as OK does.
    ok->Cancel = true;
    ok->Action = [this] { btnOk_Action(); };

    auto* message = create<platform::Label>(
        {.name = QStringLiteral("stMsg"), .rect = {80, 14, 287, 80}, .tabIndex = 2, .text = QStringLiteral("Message")});
    message->setMultiline(true);
    message->setTextRole(QPalette::WindowText);
    message->setFocusPolicy(Qt::NoFocus);

    create<platform::Canvas>({.name = QStringLiteral("Canvas1"), .rect = {20, 14, 48, 48}});
    finishTabOrder();
    ok->setFocus();
}

void MessageWindowBase::Event_Open()
{
    setWindowTitle(QStringLiteral("Skeldrake"));
}

void MessageWindowBase::btnOk_Action()
{
    close();
}

NotifyWindow* NotifyWindow::instance()
{
    return Instance<NotifyWindow>();
}

NotifyBoxWindow* NotifyBoxWindow::instance()
{
    return Instance<NotifyBoxWindow>();
}
