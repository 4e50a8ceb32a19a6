#include "tests/support/AppProcess.h"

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
    return process.waitForStarted(10000);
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
