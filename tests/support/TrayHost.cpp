#include "tests/support/TrayHost.h"

#include "tests/support/AppProcess.h"

namespace testsupport {

SessionBus::~SessionBus()
{
    if (daemon.state() != QProcess::NotRunning) {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
}

bool SessionBus::start()
{
    daemon.setStandardErrorFile(QProcess::nullDevice());
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(30000))
        return false;
    if (!waitFor([&] { return daemon.canReadLine() || daemon.state() == QProcess::NotRunning; }, 20000))
        return false;
    busAddress = QString::fromUtf8(daemon.readLine()).trimmed();
    return !busAddress.isEmpty();
}

QProcessEnvironment SessionBus::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    return base;
}

StatusNotifierHost::StatusNotifierHost() = default;

StatusNotifierHost::~StatusNotifierHost()
{
    if (process.state() != QProcess::NotRunning) {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
}

bool StatusNotifierHost::start(const QProcessEnvironment& environment)
{
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] { read(); });
    process.start(QStringLiteral(SKELDRAKE_SNI_HOST), {icons.path()});
    if (!process.waitForStarted(30000))
        return false;
    return waitFor([&] { return lines.contains(QStringLiteral("ready")) || process.state() == QProcess::NotRunning; }, 20000)
        && lines.contains(QStringLiteral("ready"));
}

void StatusNotifierHost::read()
{
    pending += process.readAllStandardOutput();
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        lines << QString::fromUtf8(pending.left(end));
        pending.remove(0, end + 1);
    }
}

QString StatusNotifierHost::last(const QString& verb)
{
    read();
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].startsWith(verb + QLatin1Char(' ')))
            return lines[i].mid(verb.size() + 1);
    }
    return {};
}

bool StatusNotifierHost::hasItem()
{
    return !last(QStringLiteral("item")).isNull();
}

QStringList StatusNotifierHost::layout()
{
    const QString fetched = last(QStringLiteral("layout"));
    if (fetched.isNull())
        return {};
    return fetched.section(QLatin1Char(' '), 1).split(QLatin1Char('\t'), Qt::SkipEmptyParts);
}

int StatusNotifierHost::layoutsFetched()
{
    read();
    int count = 0;
    for (const QString& line : lines)
        count += line.startsWith(QStringLiteral("layout ")) ? 1 : 0;
    return count;
}

QStringList StatusNotifierHost::iconSizes()
{
    const QString sizes = last(QStringLiteral("icon"));
    return sizes.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool StatusNotifierHost::click(const QString& label)
{
    const qsizetype before = lines.size();
    process.write(QStringLiteral("click %1\n").arg(label).toUtf8());
    waitFor([&] {
        read();
        for (qsizetype i = before; i < lines.size(); ++i) {
            if (lines[i].startsWith(QStringLiteral("clicked ")) || lines[i].startsWith(QStringLiteral("missing ")))
                return true;
        }
        return false;
    });
    for (qsizetype i = before; i < lines.size(); ++i) {
        if (lines[i].startsWith(QStringLiteral("clicked ")))
            return true;
    }
    return false;
}

void StatusNotifierHost::activate(int x, int y)
{
    process.write(QStringLiteral("activate %1 %2\n").arg(x).arg(y).toUtf8());
}

QString StatusNotifierHost::leftClick(int x, int y)
{
    const qsizetype before = lines.size();
    process.write(QStringLiteral("leftclick %1 %2\n").arg(x).arg(y).toUtf8());
    QString answer;
    waitFor([&] {
        read();
        for (qsizetype i = before; i < lines.size() && answer.isEmpty(); ++i) {
            if (lines[i].startsWith(QStringLiteral("leftclick ")))
                answer = lines[i].mid(10);
        }
        return !answer.isEmpty();
    });
    return answer;
}

}  // namespace testsupport
