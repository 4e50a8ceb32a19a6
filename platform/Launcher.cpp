#include "platform/Launcher.h"

#include "platform/DesktopEntry.h"

#include <QDesktopServices>
#include <QProcess>

namespace platform {

namespace {
std::function<bool(const QUrl&)> urlHandler;
}

QString DefaultApplicationFor(const QString& mimeType)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        return {};
    }
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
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
    return QProcess::startDetached(program, args);
}

bool OpenWithDefaultApplication(const FolderItem& file)
{
    if (urlHandler)
        return urlHandler(QUrl::fromLocalFile(file.AbsolutePath()));
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.AbsolutePath()));
}

bool ShowURL(const QString& address)
{
    QUrl url(address);
    if (url.scheme().isEmpty())
        url = QUrl(QStringLiteral("https://") + address);
    if (urlHandler)
        return urlHandler(url);
    return QDesktopServices::openUrl(url);
}

void SetURLHandlerForTesting(std::function<bool(const QUrl&)> handler)
{
    urlHandler = std::move(handler);
}

}  // namespace platform
