#include "platform/desktop/Launcher.h"

#include "platform/TestSeams.h"
#include "platform/desktop/DesktopEntry.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QTimer>
#include <memory>
#include <utility>

namespace platform {

namespace {

// How long an opener may run before it counts as having opened: some show the
// document themselves and return only when it is closed.
constexpr int usualOpenerPatience = 15000;
int openerPatience = usualOpenerPatience;
constexpr int queryPatience = 3000;

// Calls `done` from the event loop, never from inside a process's signal: the
// callback may show a modal message.
template <typename F, typename... A>
void later(F done, A... args)
{
    if (!done)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done = std::move(done), args...] { done(args...); }, Qt::QueuedConnection);
}

// A process owned by the application object, so that one still running at
// the end is ended with it.
QProcess* newProcess(bool keepOutput)
{
    auto* process = new QProcess(QCoreApplication::instance());
    // A viewer that the opener starts inherits these; no pipe of ours may
    // outlive us under it.
    process->setStandardInputFile(QProcess::nullDevice());
    if (!keepOutput)
        process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    return process;
}

// Runs the desktop's opener on `target`. Its exit status is the answer; when
// it cannot be started at all, the toolkit's own way is tried instead.
void runOpener(const QString& target, const QUrl& url, Opened done)
{
    QProcess* process = newProcess(false);
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, done](bool ok) {
        if (std::exchange(*answered, true))
            return;
        later(done, ok);
    };
    QObject::connect(process, &QProcess::finished, process, [process, answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer, url](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;  // a crash also finishes, and is answered there
        answer(QDesktopServices::openUrl(url));
        process->deleteLater();
    });
    // Still running: it is showing the document and returns when the user
    // closes it. Whatever it says then is not news to the user.
    QTimer::singleShot(openerPatience, process, [answer] { answer(true); });
    process->start(QStringLiteral("xdg-open"), {target});
}

}  // namespace

void DefaultApplicationFor(const QString& mimeType, std::function<void(const QString&)> done)
{
    QProcess* query = newProcess(true);
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, done, query](const QString& id) {
        if (std::exchange(*answered, true))
            return;
        later(done, id);
        query->deleteLater();  // one still running is killed
    };
    QObject::connect(query, &QProcess::finished, query, [query, answer](int code, QProcess::ExitStatus status) {
        const bool ok = status == QProcess::NormalExit && code == 0;
        answer(ok ? QString::fromUtf8(query->readAllStandardOutput()).trimmed() : QString());
    });
    QObject::connect(query, &QProcess::errorOccurred, query, [answer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            answer({});
    });
    QTimer::singleShot(queryPatience, query, [answer] { answer({}); });
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
}

bool LaunchApplication(const QString& desktopId, const FolderItem& file)
{
    const QString path = DesktopEntry::FindDesktopFile(desktopId);
    if (path.isEmpty())
        return false;
    const auto keys = DesktopEntry::ReadMainGroup(path);
    QStringList args = DesktopEntry::ExpandFieldCodes(
        DesktopEntry::SplitExec(DesktopEntry::UnescapeValue(keys.value(QStringLiteral("Exec")))), file.AbsolutePath());
    if (args.isEmpty())
        return false;
    const QString program = args.takeFirst();
    // Started is opened: a viewer runs for as long as the user reads, and is
    // not ours to wait for or to end.
    return QProcess::startDetached(program, args);
}

void OpenWithDefaultApplication(const FolderItem& file, Opened done)
{
    const QUrl url = QUrl::fromLocalFile(file.AbsolutePath());
    runOpener(file.AbsolutePath(), url, std::move(done));
}

namespace {
QUrl webAddress(const QString& address)
{
    QUrl url(address);
    if (url.scheme().isEmpty())
        url = QUrl(QStringLiteral("https://") + address);
    return url;
}
}  // namespace

bool ShowURL(const QString& address)
{
    return QDesktopServices::openUrl(webAddress(address));
}

void ShowURL(const QString& address, Opened done)
{
    const QUrl url = webAddress(address);
    runOpener(url.toString(QUrl::FullyEncoded), url, std::move(done));
}

void TestSeams::SetOpenerPatience(int milliseconds)
{
    openerPatience = milliseconds > 0 ? milliseconds : usualOpenerPatience;
}

}  // namespace platform
