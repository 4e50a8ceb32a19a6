#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

// A private X display of its own with a tray host and the openbox window
// manager, for behaviour that only a window manager shows (activation and
// focus after a dialog, minimising, the close box, bringing a window
// forward). The other tests keep running on the shared display without one.
//
// The helpers run in a temporary home, so nothing reaches the real user's
// files. Everything started is stopped again when the object ends.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Starts Xvfb with a screen of `screen` pixels, then openbox, then (when
    // `withTray`) trayer, and waits until each is ready. False, with the
    // reason in error(), when one is not.
    bool start(bool withTray = true, QSize screen = {1280, 800});
    // Starts trayer, at the top right of the first monitor unless told
    // otherwise (trayer's options, {"--edge", "bottom"}), and waits until it
    // owns the tray.
    bool startTray(const QStringList& where = {});
    void stop();

    // ":N", empty until started.
    QString display() const { return displayName; }
    QString error() const { return failure; }

    // Points this process at the display. Call it before the QApplication
    // is made: the application connects to its display once.
    void useInThisProcess() const;
    // `base` with DISPLAY set to this display, for a child process such as
    // the real program.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    // The window id (decimal) of the window the window manager has made
    // active, or empty when there is none.
    QString activeWindow() const;

    // Runs an X tool (xdotool, xprop, ...) on this display: its standard
    // output, or a null string when it failed.
    QString run(const QString& program, const QStringList& args) const;
    // Root window and window properties as xprop prints their values
    // ("_NET_ACTIVE_WINDOW" gives "0x1a00003", say).
    QString rootProperty(const QString& property) const;
    QString windowProperty(const QString& windowId, const QString& property) const;

private:
    bool fail(const QString& why);
    QProcessEnvironment helperEnvironment() const;

    QTemporaryDir home;
    std::unique_ptr<QProcess> xvfb, openbox, trayer;
    QString displayName;
    QString failure;
};

}  // namespace testsupport

// A QtTest main whose test object runs on a display of its own under the
// window manager (with a tray host).
#define SKELDRAKE_TEST_MAIN_UNDER_WINDOW_MANAGER(TestObject)                                 \
    int main(int argc, char** argv)                                                          \
    {                                                                                        \
        testsupport::WindowManager windowManager;                                            \
        if (!windowManager.start()) {                                                        \
            qWarning("no window manager display: %s", qPrintable(windowManager.error()));    \
            return 1;                                                                        \
        }                                                                                    \
        windowManager.useInThisProcess();                                                    \
        QApplication app(argc, argv);                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                             \
        TestObject tc;                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                           \
        return QTest::qExec(&tc, argc, argv);                                                \
    }
