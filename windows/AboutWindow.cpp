#include "windows/AboutWindow.h"

#include "app/Globals.h"
#include "app/Pictures.h"
#include "app/Settings.h"
#include "app/SupMisc.h"
#include "platform/desktop/Launcher.h"
#include "windows/MainWindow.h"

AboutWindow* AboutWindow::instance()
{
    return Instance<AboutWindow>();
}

AboutWindow::AboutWindow()
    : platform::Window(platform::DialogSettings(QStringLiteral("About"), {401, 228}, platform::FrameKind::MovableModal, true))
{
    // Layout runs first so the window's object name is set before any control is created.
    Layout();
    CreateControls();
}

void AboutWindow::Layout()
{
    setObjectName(QStringLiteral("AboutWindow"));
}

void AboutWindow::CreateControls()
{
    create<platform::Label>({.name = QStringLiteral("stProgramName"), .rect = {20, 14, 295, 20}, .locks = 0,
                             .tabIndex = 1, .text = QStringLiteral("Name"), .fontSize = 14, .bold = true});
    create<platform::Label>({.name = QStringLiteral("stVersion"), .rect = {20, 44, 295, 20}, .locks = 0, .tabIndex = 2,
                             .text = QStringLiteral("Version"), .fontSize = 12});
    create<platform::Label>({.name = QStringLiteral("stCopyright"), .rect = {20, 66, 361, 20}, .locks = 0,
                             .tabIndex = 3, .text = QStringLiteral("Copyright"), .fontSize = 12});
    auto* email = create<platform::Label>(
        {.name = QStringLiteral("stEmail"), .rect = {20, 100, 191, 20}, .locks = 0, .tabIndex = 5,
         .text = QLatin1String(Settings::SupportEmail),
         .helpTag = QStringLiteral("Open default email application to compose an email"), .fontSize = 12});
    auto* url = create<platform::Label>(
        {.name = QStringLiteral("stURL"), .rect = {20, 124, 271, 20}, .locks = 0, .tabIndex = 6,
         .text = QLatin1String(Settings::WebsiteHost),
         .helpTag = QStringLiteral("Open default web browser and go to applications' website"), .fontSize = 12});
    // The three information labels use the ordinary window text colour and take no focus, so
    // tabbing reaches only the button.
    for (platform::Label* label : {stProgramName(), stVersion(), stCopyright()}) {
        label->setTextRole(QPalette::WindowText);
        label->setFocusPolicy(Qt::NoFocus);
    }
    // Link colour and underline mark these two labels as clickable; they also take no focus, so
    // they work only with the mouse.
    for (platform::Label* link : {email, url}) {
        link->setTextRole(QPalette::Link);
        link->setUnderline(true);
        link->setFocusPolicy(Qt::NoFocus);
    }
    // Each lambda captures this, so these handlers call back into this window's methods.
    email->MouseDown = [this](int x, int y) { return stEmail_MouseDown(x, y); };
    email->MouseEnter = [this] { stEmail_MouseEnter(); };
    email->MouseExit = [this] { stEmail_MouseExit(); };
    url->MouseDown = [this](int x, int y) { return stURL_MouseDown(x, y); };
    url->MouseEnter = [this] { stURL_MouseEnter(); };
    url->MouseExit = [this] { stURL_MouseExit(); };
    create<platform::Canvas>({.name = QStringLiteral("Canvas1"), .rect = {333, 14, 48, 48}, .locks = 0, .tabIndex = 9});
    auto* ok = create<platform::PushButton>({.name = QStringLiteral("btnOk"), .rect = {160, 188, 80, 20}, .locks = 0,
                                             .tabIndex = 11, .text = QStringLiteral("OK")});
    ok->Action = [this] { btnOk_Action(); };
    // A box opened from the keyboard closes from it too: OK is its only
    // control, so Return and Escape both mean it.
    ok->Default = true;
    ok->Cancel = true;
    ok->setDefault(true);
    finishTabOrder();
}

void AboutWindow::Event_Open()
{
    // Centres the box on the main window and replaces each placeholder text with the real value on
    // every opening.
    SupMisc::CenterWindow(MainWindow::instance(), this);
    Canvas1()->setBackdrop(App48());
    stCopyright()->setText(QString::fromUtf8(Settings::Copyright));
    stProgramName()->setText(QStringLiteral("Skeldrake"));
    stVersion()->setText(QStringLiteral("Version ") + Globals::GetVersionStr());
    stEmail()->setText(QLatin1String(Settings::SupportEmail));
    stURL()->setText(QLatin1String(Settings::WebsiteHost));
}

bool AboutWindow::stEmail_MouseDown(int, int)
{
    // The address comes from the label's current text with a mailto: scheme in front, so it
    // follows whatever Event_Open set there.
    platform::ShowURL(QStringLiteral("mailto:") + stEmail()->text());
    return false;
}

bool AboutWindow::stURL_MouseDown(int, int)
{
    // Unlike the email handler, this passes the website setting directly rather than reading the
    // label's text.
    platform::ShowURL(QLatin1String(Settings::WebsiteHost));
    return false;
}

// The cursor changes on enter and exit hint that the label can be clicked.
void AboutWindow::stEmail_MouseEnter()
{
    stEmail()->setCursor(Qt::PointingHandCursor);
}

void AboutWindow::stEmail_MouseExit()
{
    stEmail()->setCursor(Qt::ArrowCursor);
}

void AboutWindow::stURL_MouseEnter()
{
    stURL()->setCursor(Qt::PointingHandCursor);
}

void AboutWindow::stURL_MouseExit()
{
    stURL()->setCursor(Qt::ArrowCursor);
}

void AboutWindow::btnOk_Action()
{
    close();
}
