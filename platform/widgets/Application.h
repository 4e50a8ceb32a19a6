#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QMenuBar;

namespace platform {

// The application object: one per run. The program derives its own class from
// it to receive the open and close events.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* instance();

    // Raised once from the event loop, after start-up.
    virtual void Event_Open() {}
    // Raised once while quitting, after the windows have closed.
    virtual void Event_Close() {}

    // A quit request. Every window is asked to close (one that refuses cancels
    // the quit); then Event_Close runs and every event loop, nested ones
    // included, ends. Returns to the caller; the process ends once control is
    // back in the outermost loop.
    void Quit(int exitCode = 0);
    bool isQuitting() const { return quitting; }

    // The menu bar shared by the windows that want one; owned by the caller.
    void setMenuBar(QMenuBar* bar);
    QMenuBar* MenuBar() const;

private:
    bool quitting = false;
    bool closed = false;
    // The main window owns the bar and goes before the application does.
    QPointer<QMenuBar> menuBar;
};

struct RunHooks {
    // Creates the application object and the default window.
    std::function<void()> startup;
    // Releases what the program keeps in module variables, while the GUI
    // library is still up.
    std::function<void()> shutdown;
    // Runs first, once the GUI library is up: false ends the run at once
    // with status 0, before start-up (another copy of the program runs).
    std::function<bool()> claim = {};
};

// Initialises the GUI library, runs `startup`, raises Event_Open from the event
// loop and runs the loop until a quit request. SIGTERM, SIGINT and SIGHUP
// become ordinary quit requests; SIGXFSZ is ignored, so that a write past a
// file-size limit fails as a full disk does. Returns the exit code of the quit request,
// or 1 after a failure that no handler caught (reported on standard error).
int Run(int& argc, char** argv, const RunHooks& hooks);

// The running executable, with links resolved.
QString ExecutablePath();


}  // namespace platform
