#include "tests/support/InProcessApp.h"

#include "app/App.h"
#include "app/Globals.h"
#include "app/MenuBar1.h"
#include "platform/storage/Database.h"
#include "windows/MainWindow.h"

#include <QTest>

namespace testsupport {

InProcessApp::InProcessApp() = default;
InProcessApp::~InProcessApp() = default;

void InProcessApp::makeHome(const QByteArray& shortcuts, const QByteArray& prefs)
{
    home = std::make_unique<TempHome>();
    folder = std::make_unique<AppFolder>();
    if (!shortcuts.isNull())
        QVERIFY(writeFile(folder->resources() + QStringLiteral("/Default"), shortcuts));
    if (!prefs.isNull())
        QVERIFY(writeFile(home->prefsFile(), prefs));
}

void InProcessApp::startApp(const StartUp& how)
{
    // Each step returns on a failed check; what follows one must not run.
    if (QTest::currentTestFailed())
        return;
    app = std::make_unique<App>();
    if (how.menuBar)
        app->setMenuBar(MenuBar1::instance());
    MainWindow::instance();
    if (how.beforeOpen)
        how.beforeOpen();
    app->Event_Open();
    if (how.storeMustOpen)
        QVERIFY(Globals::DB && Globals::DB->IsConnected());
}

void InProcessApp::showMainWindow(Shown until)
{
    if (QTest::currentTestFailed() || !app)
        return;
    w()->show();
    QVERIFY(QTest::qWaitForWindowExposed(w()));
    if (until == Shown::Exposed)
        return;
    w()->raise();
    w()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w()));
}

void InProcessApp::tearDown()
{
    MainWindow::release();
    Globals::DB.reset();
    if (app && app->isQuitting())
        settleAfterQuit();
    app.reset();
    folder.reset();
    home.reset();
}

MainWindow* InProcessApp::w()
{
    return MainWindow::instance();
}

}  // namespace testsupport
