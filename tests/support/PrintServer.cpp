#include "tests/support/PrintServer.h"

#include "tests/support/TempHome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace testsupport {

namespace {

// The print system's programs live partly in sbin, which a user's PATH may
// lack.
QString findCommand(const QString& name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

}  // namespace

PrintServer::PrintServer()
{
    // Jobs are printed by filters that run as the server's own user when it
    // runs as root: they must be able to reach the spool.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeGroup | QFile::ReadGroup
                                          | QFile::ExeOther | QFile::ReadOther);
    qputenv("CUPS_SERVER", QFile::encodeName(dir.path() + QStringLiteral("/cups.sock")));
}

PrintServer::~PrintServer()
{
    if (cupsd.state() != QProcess::NotRunning) {
        cupsd.terminate();
        if (!cupsd.waitForFinished(20000)) {
            cupsd.kill();
            cupsd.waitForFinished(5000);
        }
    }
}

QString PrintServer::start(bool* installed)
{
    *installed = false;
    const QString daemon = findCommand(QStringLiteral("cupsd"));
    if (daemon.isEmpty())
        return QStringLiteral("cupsd is not installed (package cups-daemon)");
    if (findCommand(QStringLiteral("lpadmin")).isEmpty() || findCommand(QStringLiteral("lpstat")).isEmpty())
        return QStringLiteral("the print system's commands are not installed (package cups-client)");
    if (QStandardPaths::findExecutable(QStringLiteral("ps2pdf")).isEmpty())
        return QStringLiteral("ps2pdf is not installed (package ghostscript)");
    *installed = true;
    const QString root = dir.path();
    for (const char* folder : {"spool/tmp", "cache", "state", "log", "out"})
        QDir(root).mkpath(QLatin1String(folder));
    writeFile(root + QStringLiteral("/cupsd.conf"),
              QStringLiteral("Listen %1/cups.sock\n"
                             "LogLevel warn\n"
                             "Browsing No\n"
                             "WebInterface No\n"
                             "DefaultAuthType None\n"
                             "PreserveJobFiles Yes\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                  .arg(root)
                  .toUtf8());
    writeFile(root + QStringLiteral("/cups-files.conf"),
              QStringLiteral("ServerRoot %1\n"
                             "RequestRoot %1/spool\n"
                             "TempDir %1/spool/tmp\n"
                             "CacheDir %1/cache\n"
                             "StateDir %1/state\n"
                             "ErrorLog %1/log/error_log\n"
                             "AccessLog %1/log/access_log\n"
                             "PageLog %1/log/page_log\n"
                             "Printcap %1/printcap\n"
                             "FileDevice Yes\n")
                  .arg(root)
                  .toUtf8());
    cupsd.setProcessChannelMode(QProcess::MergedChannels);
    // A test that is killed takes its server along.
    cupsd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    cupsd.start(daemon, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                         QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
    if (!cupsd.waitForStarted(20000))
        return QStringLiteral("cupsd did not start: ") + cupsd.errorString();

    QDeadlineTimer deadline(60000);
    for (;;) {
        QLocalSocket probe;
        probe.connectToServer(root + QStringLiteral("/cups.sock"));
        if (probe.waitForConnected(1000))
            break;
        if (cupsd.state() == QProcess::NotRunning || deadline.hasExpired())
            return QStringLiteral("cupsd is not listening: ") + QString::fromLocal8Bit(cupsd.readAll()) + log();
        QThread::msleep(50);
    }

    // The driver names the server knows the two drivers by.
    const QString models = run(QStringLiteral("lpinfo"), {QStringLiteral("-m")});
    const QRegularExpressionMatch cupsPdf
        = QRegularExpression(QStringLiteral("^(\\S*CUPS-PDF_opt\\.ppd) "), QRegularExpression::MultilineOption).match(models);
    const QString postScript = QStringLiteral("drv:///sample.drv/generic.ppd");
    if (!cupsPdf.hasMatch() || !models.contains(postScript + QLatin1Char(' '))) {
        *installed = false;
        return QStringLiteral("the cups-pdf driver (package printer-driver-cups-pdf) or the generic PostScript "
                              "driver (package cups-common) is not installed");
    }
    const std::pair<QString, QString> queues[] = {{QStringLiteral("PDF"), cupsPdf.captured(1)},
                                                  {QStringLiteral("PostScript"), postScript}};
    for (const auto& [queue, model] : queues) {
        if (run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                            QStringLiteral("file://") + output(queue), QStringLiteral("-m"), model})
                .isNull())
            return QStringLiteral("the queue %1 could not be set up: ").arg(queue) + log();
    }
    if (run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QStringLiteral("PDF")}).isNull())
        return QStringLiteral("no default queue: ") + log();
    return {};
}

QString PrintServer::run(const QString& command, const QStringList& arguments) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(findCommand(command), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    const QString out = QString::fromLocal8Bit(process.readAll());
    return out.isNull() ? QStringLiteral("") : out;
}

int PrintServer::jobCount() const
{
    const QString jobs = run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")});
    return static_cast<int>(jobs.count(QLatin1Char('\n')));
}

bool PrintServer::waitUntilIdle() const
{
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        const QString pending = run(QStringLiteral("lpstat"), {QStringLiteral("-o")});
        if (!pending.isNull() && pending.trimmed().isEmpty())
            return true;
        QThread::msleep(100);
    }
    return false;
}

QString PrintServer::output(const QString& queue) const
{
    return dir.path() + QStringLiteral("/out/") + queue + QStringLiteral(".ps");
}

QString PrintServer::outputAsPdf(const QString& queue) const
{
    const QString pdf = dir.path() + QStringLiteral("/out/") + queue + QStringLiteral(".pdf");
    QFile::remove(pdf);
    if (QFileInfo(output(queue)).size() == 0)
        return {};
    QProcess convert;
    convert.start(QStringLiteral("ps2pdf"), {output(queue), pdf});
    if (!convert.waitForFinished(120000) || convert.exitCode() != 0)
        return {};
    return pdf;
}

void PrintServer::clearOutput(const QString& queue) const
{
    QFile::remove(output(queue));
}

QString PrintServer::lastJobFile() const
{
    const QFileInfoList files = QDir(dir.path() + QStringLiteral("/spool"))
                                    .entryInfoList({QStringLiteral("d*-001")}, QDir::Files, QDir::Name);
    return files.isEmpty() ? QString() : files.last().filePath();
}

QString PrintServer::log() const
{
    return QString::fromLocal8Bit(readFile(dir.path() + QStringLiteral("/log/error_log")));
}

}  // namespace testsupport
