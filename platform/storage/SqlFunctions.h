#pragma once

// The program's own SQL functions, present on every connection a Database
// opens: skeldrake_like(pattern, text) and skeldrake_flag(value). Another
// program's connection to the same file does not have them.

#include <QString>
#include <QVariant>

struct sqlite3;

namespace platform {

// Whether a stored flag is set: a non-zero number, or a text that holds one
// or reads "true" in any case, blanks around it ignored. NULL, 0, the empty
// text, "False" and every other text are clear. The list's boxes and every
// query on a flag read it this way, whatever program wrote the value.
bool FlagValue(const QVariant& stored);

// The SQL condition that the flag `column` is set, as FlagValue reads it.
QString FlagIsSet(const QString& column);

// The SQL condition that `column` matches the LIKE pattern bound to its one
// "?" parameter, as CaselessLike matches.
QString MatchesPattern(const QString& column);

// LIKE without its limits: "%" stands for any run of characters, "_" for
// one, everything else for itself, whatever its case (simple Unicode case
// folding: "Ü" is "ü", "ẞ" is "ß", but "ß" is not "ss") and whatever its
// normalisation form (a composed "é" is "e" and a combining acute).
bool CaselessLike(const QString& pattern, const QString& text);

// Adds the functions to a connection; an SQLite result code.
int AddSqlFunctions(sqlite3* handle);

}  // namespace platform
