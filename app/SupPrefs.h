#pragma once

#include <QLatin1String>
#include <QString>

// The program's settings: one "key=value" line each in a plain text file in
// the user's preferences folder. No state in memory: every read scans the file,
// every store rewrites it.
namespace SupPrefs {

// A key and the text the first start stores for it.
struct Pref {
    const char* key;
    const char* firstRun;
};

// Every key the program keeps, in the order the first start writes them.
inline constexpr Pref X{"X", "-1"};
inline constexpr Pref Y{"Y", "-1"};
inline constexpr Pref W{"W", "680"};
inline constexpr Pref H{"H", "450"};
inline constexpr Pref ShowOnStart{"ShowOnStart", "True"};
inline constexpr Pref AutoStart{"AutoStart", "True"};
inline constexpr Pref ColourIcon{"ColourIcon", "True"};
inline constexpr Pref Filter{"Filter", "0"};
inline constexpr Pref Idx{"Idx", "-1"};
inline constexpr Pref Print{"Print", "0"};
inline constexpr Pref AllPrefs[] = {X, Y, W, H, ShowOnStart, AutoStart, ColourIcon, Filter, Idx, Print};

// How a flag is written; a flag is set only by the first.
inline constexpr QLatin1String TrueText{"True"};
inline constexpr QLatin1String FalseText{"False"};

// The value stored for `key`, or the empty text.
QString GetPref(const QString& key);
inline QString GetPref(const Pref& pref) { return GetPref(QLatin1String(pref.key)); }
inline bool GetFlag(const Pref& pref) { return GetPref(pref) == TrueText; }

// Stores `value` under `key`: replaces the first line of that key in place or
// appends a line. A line without "=" is kept as it stands. False when the
// value could not be stored; the file is then as it was.
bool PutPref(const QString& key, const QString& value);
inline bool PutPref(const Pref& pref, const QString& value) { return PutPref(QLatin1String(pref.key), value); }
inline bool PutFlag(const Pref& pref, bool value) { return PutPref(pref, value ? TrueText : FalseText); }

// Removes what killed writes of the preferences file left beside it.
void RemoveUnfinishedWrites();

// The preferences file's absolute path when it exists, else the empty text.
QString PrefFileName();

// The file's name for an executable named `executableName`: every ".EXE",
// then ".exe", then ".Debug" removed, ".prefs" added.
QString FileNameFor(QString executableName);

}  // namespace SupPrefs
