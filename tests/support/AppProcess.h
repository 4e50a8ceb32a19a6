#pragma once

#include "tests/support/TempHome.h"

#include <QProcess>
#include <QString>
#include <functional>

namespace testsupport {

// The real Skeldrake executable, run in a temporary home on the test display.
class AppProcess {
public:
    explicit AppProcess(const TempHome& home, const QString& executable = QStringLiteral(SKELDRAKE_EXECUTABLE));
    ~AppProcess();

    bool start();
    void sendSignal(int signal);
    // Sends SIGTERM, as a logout or `kill` would, and waits for the exit.
    bool terminate(int timeoutMs = 30000);
    bool waitForExit(int timeoutMs = 30000);
    int exitCode() const { return process.exitCode(); }
    bool exitedNormally() const { return process.exitStatus() == QProcess::NormalExit; }
    qint64 pid() const { return process.processId(); }
    QByteArray output();

    QProcess process;
};

// Serves events until `condition` holds or `timeoutMs` passes. The limits
// here are generous: the suite must pass with every core busy, and a wait
// that is met returns at once.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000);

}  // namespace testsupport

namespace testsupport {

// The test display, seen from outside the program (X11 tools).
namespace Display {
// Visible top-level windows whose title is exactly `title`.
QStringList windowsTitled(const QString& title);
// Whether the tray host has embedded an icon window named `name`.
bool trayHasIcon(const QString& name);
// Focuses the window and types a key combination ("ctrl+q").
bool typeInto(const QString& windowId, const QString& keys);
}  // namespace Display

}  // namespace testsupport
