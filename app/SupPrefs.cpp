#include "app/SupPrefs.h"

#include "app/ProgramFolders.h"
#include "platform/storage/FolderItem.h"
#include "platform/storage/TextFile.h"

#include <QList>
#include <optional>
#include <utility>

namespace SupPrefs {

namespace {

// Keys and values are compared and written as the file's own bytes, so a
// store never alters lines it does not change, whatever they hold.
using Pair = std::pair<QByteArray, QByteArray>;

platform::FolderItem locate()
{
    platform::FolderItem folder = ProgramFolders::PrefsFolder();
    ProgramFolders::MakeFolder(folder);
    return folder.Child(FileNameFor(platform::ExecutableFile().Name()));
}

// A line's key and value: the fields before the first and second "=".
// A line without "=" has no value.
std::optional<Pair> split(const QByteArray& line)
{
    const int first = line.indexOf('=');
    if (first < 0)
        return std::nullopt;
    const int second = line.indexOf('=', first + 1);
    return Pair(line.left(first), line.mid(first + 1, second < 0 ? -1 : second - first - 1));
}

}  // namespace

QString FileNameFor(QString name)
{
    for (const char* suffix : {".EXE", ".exe", ".Debug"})
        name.remove(QLatin1String(suffix));
    return name + QStringLiteral(".prefs");
}

QString GetPref(const QString& key)
{
    const platform::FolderItem file = locate();
    if (!file.Exists())
        return {};
    auto in = platform::TextInputStream::Open(file);
    if (!in)
        return {};
    const QByteArray wanted = key.toUtf8();
    while (!in->AtEnd()) {
        const QByteArray line = in->ReadLineBytes();
        const int first = line.indexOf('=');
        const QByteArray lineKey = first < 0 ? line : line.left(first);
        if (lineKey != wanted)
            continue;
        // The first line of the key decides, even when it holds no value.
        const auto pair = split(line);
        return pair ? QString::fromUtf8(pair->second) : QString();
    }
    return {};
}

bool PutPref(const QString& key, const QString& value)
{
    const platform::FolderItem file = locate();
    const QByteArray k = key.toUtf8();
    const QByteArray v = value.toUtf8();

    // A line without "=" (a note written by hand) has no pair and is written
    // back as it stands, instead of blocking every store.
    struct Line {
        std::optional<Pair> pair;
        QByteArray text;
    };
    QList<Line> lines;
    if (file.Exists()) {
        auto in = platform::TextInputStream::Open(file);
        if (!in)
            return false;
        while (!in->AtEnd()) {
            const QByteArray line = in->ReadLineBytes();
            if (line.isEmpty())
                continue;  // blank lines hold nothing; they are not written back
            lines.append({split(line), line});
        }
        if (in->ReadError())
            return false;
    }

    bool found = false;
    for (Line& line : lines) {
        if (line.pair && line.pair->first == k) {
            line.pair->second = v;
            found = true;
            break;
        }
    }
    if (!found)
        lines.append({Pair(k, v), {}});

    auto out = platform::TextOutputStream::Create(file);
    if (!out)
        return false;
    for (const Line& line : lines)
        out->WriteLine(line.pair ? line.pair->first + '=' + line.pair->second : line.text);
    return out->Commit();
}

void RemoveUnfinishedWrites()
{
    platform::TextOutputStream::RemoveLeftovers(locate());
}

QString PrefFileName()
{
    const platform::FolderItem file = locate();
    return file.Exists() ? file.AbsolutePath() : QString();
}

}  // namespace SupPrefs
