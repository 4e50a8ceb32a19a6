#include "platform/LoginItems.h"

#include "platform/DesktopEntry.h"
#include "platform/TextFile.h"

#include <QDir>

namespace platform::LoginItems {

FolderItem EntryFile()
{
    return PreferencesFolder().Child(QStringLiteral("autostart")).Child(QStringLiteral("skeldrake.desktop"));
}

bool AddFile(const FolderItem& bundle, bool hidden)
{
    // Autostart entries have no way to start a program hidden; the program
    // itself decides whether its window shows.
    Q_UNUSED(hidden);
    const FolderItem executable = bundle.Child(QStringLiteral("bin")).Child(QStringLiteral("Skeldrake"));
    if (!executable.Exists())
        return false;
    FolderItem folder = EntryFile().Parent();
    if (!folder.Exists() && !folder.CreateAsFolder())
        return false;

    auto out = TextOutputStream::Create(EntryFile());
    if (!out)
        return false;
    const QString icon = bundle.Child(QStringLiteral("Resources")).Child(QStringLiteral("App48.png")).AbsolutePath();
    out->WriteLine(QStringLiteral("[Desktop Entry]"));
    out->WriteLine(QStringLiteral("Type=Application"));
    out->WriteLine(QStringLiteral("Name=Skeldrake"));
    out->WriteLine(QStringLiteral("Comment=Your keyboard shortcuts at hand, in a window and in the system tray"));
    out->WriteLine(QStringLiteral("Exec=")
                   + DesktopEntry::EscapeValue(DesktopEntry::QuoteExecArgument(executable.AbsolutePath())));
    out->WriteLine(QStringLiteral("Icon=") + DesktopEntry::EscapeValue(icon));
    out->WriteLine(QStringLiteral("Terminal=false"));
    out->WriteLine(QStringLiteral("X-GNOME-Autostart-enabled=true"));
    // Started after the panel, so that the tray is there to hold its icon.
    out->WriteLine(QStringLiteral("X-GNOME-Autostart-Delay=5"));
    out->WriteLine(QStringLiteral("X-KDE-autostart-after=panel"));
    out->WriteLine(QStringLiteral("X-LXQt-Need-Tray=true"));
    return out->Commit();
}

bool IsLoginItem()
{
    const FolderItem entry = EntryFile();
    if (!entry.Exists() || entry.IsFolder())
        return false;
    const auto keys = DesktopEntry::ReadMainGroup(entry.AbsolutePath());
    return keys.value(QStringLiteral("Hidden")) != QLatin1String("true")
           && keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false");
}

bool RemoveFile(const FolderItem& bundle)
{
    Q_UNUSED(bundle);
    FolderItem entry = EntryFile();
    return !entry.Exists() || entry.Delete();
}

}  // namespace platform::LoginItems
