#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace platform {

// Desktop Entry files (.desktop): the Exec line's quoting both ways, and
// reading the keys of the [Desktop Entry] group.
namespace DesktopEntry {

// One Exec argument, quoted when it needs to be, so that any path (spaces,
// quotes, dollar signs, backslashes, percent signs) survives.
QString QuoteExecArgument(const QString& argument);

// The arguments of an Exec value; field codes are left in place.
// Empty when the quoting is broken.
QStringList SplitExec(const QString& exec);

// The arguments of a split Exec line for one file: a stand-alone %f %F %u %U
// becomes the file, other field codes go, and the file is appended when the
// line has no stand-alone code.
QStringList ExpandFieldCodes(const QStringList& arguments, const QString& file);

// Un-escapes a string value (\s \n \t \r \\).
QString UnescapeValue(const QString& value);
// Escapes a string value for writing.
QString EscapeValue(const QString& value);

// The keys of the [Desktop Entry] group (values as written, not un-escaped).
QHash<QString, QString> ReadMainGroup(const QString& path);

// The file of a desktop id ("org.example.Viewer.desktop") in the
// applications folders of XDG_DATA_HOME and XDG_DATA_DIRS, or empty.
QString FindDesktopFile(const QString& desktopId);

}  // namespace DesktopEntry
}  // namespace platform
