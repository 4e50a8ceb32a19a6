#include "platform/desktop/LoginItems.h"

#include "platform/desktop/DesktopEntry.h"
#include "platform/storage/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>

namespace platform::LoginItems {

namespace {

QString execLine(const FolderItem& executable)
{
    return QStringLiteral("Exec=")
           + DesktopEntry::EscapeValue(DesktopEntry::QuoteExecArgument(executable.AbsolutePath()));
}

// Whether an entry's Exec value starts a program that is there: an absolute
// path to an executable file, or a bare name found on PATH, as the session
// would look it up.
bool startsAProgram(const QString& exec)
{
    const QString program =
        DesktopEntry::ExpandFieldCodes(DesktopEntry::SplitExec(DesktopEntry::UnescapeValue(exec)), {}).value(0);
    if (program.isEmpty())
        return false;
    if (!program.contains(QLatin1Char('/')))
        return !QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo info(program);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

}  // namespace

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
    out->WriteLine(execLine(executable));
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
           && keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false")
           && startsAProgram(keys.value(QStringLiteral("Exec")));
}

void FollowMove(const FolderItem& bundle)
{
    const FolderItem entry = EntryFile();
    if (!entry.Exists() || entry.IsFolder())
        return;
    if (startsAProgram(DesktopEntry::ReadMainGroup(entry.AbsolutePath()).value(QStringLiteral("Exec"))))
        return;
    const FolderItem executable = bundle.Child(QStringLiteral("bin")).Child(QStringLiteral("Skeldrake"));
    if (!executable.Exists())
        return;
    auto in = TextInputStream::Open(entry);
    if (!in)
        return;
    QList<QByteArray> lines;
    while (!in->AtEnd())
        lines << in->ReadLineBytes();
    in->Close();

    // The first Exec of the main group is the one desktops read.
    const QByteArray exec = execLine(executable).toUtf8();
    qsizetype header = -1;
    qsizetype found = -1;
    bool inMain = false;
    for (qsizetype i = 0; i < lines.size() && found < 0; ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.startsWith('[')) {
            inMain = line == "[Desktop Entry]";
            if (inMain && header < 0)
                header = i;
        } else if (inMain && line.indexOf('=') > 0 && line.left(line.indexOf('=')).trimmed() == "Exec") {
            found = i;
        }
    }
    if (found >= 0)
        lines[found] = exec;
    else if (header >= 0)
        lines.insert(header + 1, exec);
    else
        return;  // not an entry a desktop would read at all

    auto out = TextOutputStream::Create(entry);
    if (!out)
        return;
    for (const QByteArray& line : lines)
        out->WriteLine(line);
    out->Commit();
}

bool RemoveFile(const FolderItem& bundle)
{
    Q_UNUSED(bundle);
    FolderItem entry = EntryFile();
    return !entry.Exists() || entry.Delete();
}

}  // namespace platform::LoginItems
