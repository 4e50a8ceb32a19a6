#include "platform/widgets/Application.h"

#include "platform/TestSeams.h"
#include "platform/widgets/Graphics.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenuBar>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

Application* theApplication = nullptr;
QString executableOverride;
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // Nothing else is async-signal-safe enough to do here.
    [[maybe_unused]] auto n = ::write(signalPipe[0], &byte, 1);
    errno = savedErrno;
}

void installSignalHandlers(QObject* parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char buffer[16];
        [[maybe_unused]] auto n = ::read(signalPipe[1], buffer, sizeof buffer);
        if (theApplication)
            theApplication->Quit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

void restoreSignalHandlers()
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        std::signal(sig, SIG_DFL);
    for (int& fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// Reports a failure that no handler caught, and ends the run with status 1:
// the program's state can no longer be trusted.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& failure) {
            report(failure.what());
        } catch (...) {
            report("an unknown failure");
        }
        return false;
    }

private:
    static void report(const char* what)
    {
        std::fprintf(stderr, "Skeldrake: unhandled failure: %s\n", what);
        QCoreApplication::exit(1);
    }
};

}  // namespace

Application::Application()
{
    Q_ASSERT(!theApplication);
    theApplication = this;
}

Application::~Application()
{
    if (theApplication == this)
        theApplication = nullptr;
}

Application* Application::instance()
{
    return theApplication;
}

void Application::setMenuBar(QMenuBar* bar)
{
    menuBar = bar;
}

QMenuBar* Application::MenuBar() const
{
    return menuBar;
}

void Application::Quit(int exitCode)
{
    if (quitting)
        return;
    quitting = true;

    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isWindow() && !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip))
            windows.append(w);
    }
    for (const QPointer<QWidget>& w : windows) {
        if (w && !w->close()) {
            quitting = false;
            return;
        }
    }

    if (!closed) {
        closed = true;
        Event_Close();
    }
    QCoreApplication::exit(exitCode);
}

int Run(int& argc, char** argv, const RunHooks& hooks)
{
    // A file-size limit (ulimit -f) would end the process at the first write
    // past it, the typed text with it; ignored, the write fails and is
    // reported as any other failed write. For the whole run, the last
    // saves while quitting included.
    std::signal(SIGXFSZ, SIG_IGN);
    GuardedApplication qapp(argc, argv);
    PreferColourEmojiOnScreen();
    if (hooks.claim && !hooks.claim())
        return 0;
    // The program lives on in its status item with every window hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    installSignalHandlers(&qapp);

    if (hooks.startup)
        hooks.startup();

    int code = 0;
    if (theApplication) {
        QTimer::singleShot(0, &qapp, [] {
            if (theApplication && !theApplication->isQuitting())
                theApplication->Event_Open();
        });
        code = QApplication::exec();
    }

    if (hooks.shutdown)
        hooks.shutdown();
    restoreSignalHandlers();
    return code;
}

QString ExecutablePath()
{
    if (!executableOverride.isEmpty())
        return executableOverride;
    // The loader's path through /proc/self/exe, so a link in bin/ still leads
    // to the application folder.
    const QString path = QCoreApplication::applicationFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

void TestSeams::SetExecutablePath(const QString& path)
{
    executableOverride = path;
}

}  // namespace platform
