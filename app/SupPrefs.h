#pragma once

#include <QString>

// The program's settings: one "key=value" line each in a plain text file in
// the user's preferences folder. No state in memory: every read scans the file,
// every store rewrites it.
namespace SupPrefs {

// The value stored for `key`, or the empty text.
QString GetPref(const QString& key);

// Stores `value` under `key`: replaces the first line of that key in place or
// appends a line. A line without "=" is kept as it stands. False when the
// value could not be stored; the file is then as it was.
bool PutPref(const QString& key, const QString& value);

// Removes what killed writes of the preferences file left beside it.
void RemoveUnfinishedWrites();

// The preferences file's absolute path when it exists, else the empty text.
QString PrefFileName();

// The file's name for an executable named `executableName`: every ".EXE",
// then ".exe", then ".Debug" removed, ".prefs" added.
QString FileNameFor(QString executableName);

}  // namespace SupPrefs
