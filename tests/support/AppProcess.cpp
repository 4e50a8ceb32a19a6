#include "tests/support/AppProcess.h"

#include "tests/support/Tools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <csignal>

namespace testsupport {

AppProcess::AppProcess(const TempHome& home, const QString& executable)
{
    process.setProgram(executable);
    process.setProcessEnvironment(home.environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
}

AppProcess::~AppProcess()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool AppProcess::start()
{
    process.start();
    return process.waitForStarted(30000);
}

bool AppProcess::terminate(int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    sendSignal(SIGTERM);
    return waitForExit(timeoutMs);
}

void AppProcess::sendSignal(int signal)
{
    if (process.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(process.processId()), signal);
}

bool AppProcess::waitForExit(int timeoutMs)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
}

QByteArray AppProcess::output()
{
    return process.readAll();
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

}  // namespace testsupport

#include <QProcess>
#include <QRegularExpression>

namespace testsupport::Display {

QStringList windowsTitled(const QString& title)
{
    const QString out = runTool(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')},
                                10000);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool trayHasIcon(const QString& name)
{
    // The tray host's panel window holds one child window per icon.
    const QStringList lines = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, 10000)
                                  .split(QLatin1Char('\n'));
    const QString child = QLatin1Char('"') + name + QStringLiteral("\": (");
    int panelIndent = -1;
    for (const QString& line : lines) {
        const int indent = static_cast<int>(line.size() - line.trimmed().size());
        if (line.contains(QStringLiteral("\"panel\": (\"panel\" \"trayer\")"))) {
            panelIndent = indent;
            continue;
        }
        if (panelIndent >= 0 && indent <= panelIndent && line.contains(QLatin1String("0x")))
            panelIndent = -1;
        if (panelIndent >= 0 && line.contains(child))
            return true;
    }
    return false;
}

bool typeInto(const QString& windowId, const QString& keys)
{
    QProcess focus;
    focus.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
    focus.waitForFinished(10000);
    QProcess key;
    key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    return key.waitForFinished(10000) && key.exitCode() == 0;
}

}  // namespace testsupport::Display
