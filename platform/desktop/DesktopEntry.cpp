#include "platform/desktop/DesktopEntry.h"

#include "platform/storage/FolderItem.h"

#include <QFile>
#include <QFileInfo>

namespace platform::DesktopEntry {

QString QuoteExecArgument(const QString& argument)
{
    // Percent signs are field codes anywhere, so they are doubled always.
    QString arg = argument;
    arg.replace(QLatin1Char('%'), QLatin1String("%%"));
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = arg.isEmpty();
    for (QChar c : arg) {
        if (reserved.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return arg;
    QString quoted = QStringLiteral("\"");
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QStringList SplitExec(const QString& exec)
{
    QStringList args;
    QString current;
    bool inQuotes = false;
    bool haveArg = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                const QChar next = exec[i + 1];
                if (next == QLatin1Char('"') || next == QLatin1Char('`') || next == QLatin1Char('$')
                    || next == QLatin1Char('\\')) {
                    current += next;
                    ++i;
                    continue;
                }
            }
            if (c == QLatin1Char('"')) {
                inQuotes = false;
                continue;
            }
            current += c;
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            haveArg = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (haveArg)
                args << current;
            current.clear();
            haveArg = false;
        } else {
            current += c;
            haveArg = true;
        }
    }
    if (inQuotes)
        return {};
    if (haveArg)
        args << current;
    return args;
}

QStringList ExpandFieldCodes(const QStringList& arguments, const QString& file)
{
    // Only a field code standing as an argument of its own becomes the file:
    // spliced into a longer argument (a shell command, say) the path could
    // split or be read as code. Codes inside arguments are dropped, and a
    // line without a file code still gets the file, as an argument of its own.
    QStringList out;
    bool placed = false;
    for (const QString& arg : arguments) {
        if (arg == QLatin1String("%f") || arg == QLatin1String("%F") || arg == QLatin1String("%u")
            || arg == QLatin1String("%U")) {
            if (!placed)
                out << file;
            placed = true;
            continue;
        }
        QString expanded;
        for (int i = 0; i < arg.size(); ++i) {
            if (arg[i] == QLatin1Char('%') && i + 1 < arg.size()) {
                if (arg[++i] == QLatin1Char('%'))
                    expanded += QLatin1Char('%');
            } else {
                expanded += arg[i];
            }
        }
        if (!expanded.isEmpty() || arg.isEmpty())
            out << expanded;
    }
    if (!placed && !out.isEmpty())
        out << file;
    return out;
}

QString UnescapeValue(const QString& value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar c = value[++i];
            switch (c.unicode()) {
            case 's': out += QLatin1Char(' '); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case '\\': out += QLatin1Char('\\'); break;
            default: out += QLatin1Char('\\'); out += c;
            }
        } else {
            out += value[i];
        }
    }
    return out;
}

QString EscapeValue(const QString& value)
{
    QString out;
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

QHash<QString, QString> ReadMainGroup(const QString& path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (inMain && eq > 0) {
            const QString key = line.left(eq).trimmed();
            if (!keys.contains(key))
                keys.insert(key, line.mid(eq + 1).trimmed());
        }
    }
    return keys;
}

QString FindDesktopFile(const QString& desktopId)
{
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')))
        return {};
    QStringList dirs;
    dirs << ApplicationDataFolder().AbsolutePath();
    QString dataDirs = QFile::decodeName(qgetenv("XDG_DATA_DIRS"));
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    dirs << dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // "a-b.desktop" may live as applications/a/b.desktop.
    QStringList candidates{desktopId};
    QString nested = desktopId;
    for (int i = nested.indexOf(QLatin1Char('-')); i >= 0; i = nested.indexOf(QLatin1Char('-'), i + 1)) {
        QString c = nested;
        c[i] = QLatin1Char('/');
        candidates << c;
    }
    for (const QString& dir : dirs) {
        for (const QString& name : candidates) {
            const QString path = dir + QStringLiteral("/applications/") + name;
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

}  // namespace platform::DesktopEntry
