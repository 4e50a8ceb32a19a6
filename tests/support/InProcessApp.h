#pragma once

#include "tests/support/TempHome.h"

#include <QByteArray>
#include <functional>
#include <memory>

class App;
class MainWindow;

namespace testsupport {

// The program run inside the test's own process, over a temporary home and a
// private copy of its folder: the start-up and tear-down shared by the tests
// that drive its real windows. A test object derives from it and calls these
// from init/cleanup, or from initTestCase/cleanupTestCase to share one run.
class InProcessApp {
public:
    InProcessApp();
    virtual ~InProcessApp();
    InProcessApp(const InProcessApp&) = delete;
    InProcessApp& operator=(const InProcessApp&) = delete;

protected:
    struct StartUp {
        bool menuBar = false;          // the menu bar the real start-up hands the App
        bool storeMustOpen = true;     // a store left closed fails the test
        std::function<void()> beforeOpen = {};  // runs once the main window exists, before the App opens
    };
    enum class Shown { Exposed, Active };

    // A fresh home and program folder; `shortcuts` becomes the folder's
    // default list and `prefs` the preferences, each unless null.
    void makeHome(const QByteArray& shortcuts = {}, const QByteArray& prefs = {});
    // Start-up as the program runs it: the App, the main window, the opening.
    void startApp(const StartUp& how);
    void startApp() { startApp(StartUp{}); }
    void showMainWindow(Shown until = Shown::Active);
    // Undoes the above, the main window first and the home last; after a quit
    // the main loop runs once, so the next test can open event loops.
    void tearDown();

    static MainWindow* w();

    std::unique_ptr<TempHome> home;
    std::unique_ptr<AppFolder> folder;
    std::unique_ptr<App> app;
};

}  // namespace testsupport
