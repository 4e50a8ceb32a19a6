#pragma once

#include "platform/storage/Database.h"

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

// The program's module variables and the routines several windows share.
namespace Globals {

// The one connection to the shortcut store, from start-up until quitting.
inline std::unique_ptr<platform::Database> DB;
// Colour (true) or black-and-white status icon; read from "ColourIcon" at start.
inline bool ColouriseIcon = false;

// The four message routines; each returns after the user pressed OK.
void InfoBox(const QString& message);
void InfoMsg(const QString& message);
void ErrorMsg(const QString& message);
void ErrorBox(const QString& message);

// "major.minor", the minor at least two digits: 1.05, 2.10, 1.123.
QString GetVersionStr();
QString VersionText(int major, int minor);

// Opens the user manual, or tells the user why it cannot: at once when the
// file is missing, once the desktop has answered when nothing could open it.
void DoHelp();

// The system colour of a theme brush, remembered for the last brush asked.
QColor GetThemeColor(int brush);

// Where GetThemeColor gets its colours: whether the theme can give any, and a
// brush's components from 0.0 to 1.0 (empty: no colour).
struct ThemeColorSource {
    std::function<bool()> available;
    std::function<QList<qreal>(int brush)> components;
};
// Replaces the source (and forgets the remembered colour); an empty source
// restores the desktop's.
void SetThemeColorSource(ThemeColorSource source);

// Quits the application with exit code 0.
void DoQuit();

// Shows the connection's last error, then rolls back when asked.
void DisplayDatabaseError(bool rollback);

}  // namespace Globals
