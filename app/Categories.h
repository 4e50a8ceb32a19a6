#pragma once

#include <QStringList>

// The rows of the main window's filter, in order: two views, a divider, then
// the category names that shortcuts carry.
inline const QStringList& FilterRows()
{
    static const QStringList rows = {
        QStringLiteral("All"), QStringLiteral("Favourites"), QStringLiteral("-"),
        QStringLiteral("Application Switcher"), QStringLiteral("Dashboard"), QStringLiteral("Dock"),
        QStringLiteral("Emacs key bindings"), QStringLiteral("Expose"), QStringLiteral("Finder"),
        QStringLiteral("Front Row"), QStringLiteral("iCal"), QStringLiteral("iPhoto"), QStringLiteral("iTunes"),
        QStringLiteral("Mail"), QStringLiteral("Miscellaneous"), QStringLiteral("Personal"),
        QStringLiteral("Preview"), QStringLiteral("QuickTime"), QStringLiteral("Safari"),
        QStringLiteral("Shutdown/sleep"), QStringLiteral("Spaces"), QStringLiteral("Special characters"),
        QStringLiteral("Spotlight"), QStringLiteral("Startup"), QStringLiteral("Taking screenshots"),
        QStringLiteral("Windows"), QStringLiteral("Working with text"),
    };
    return rows;
}

// The first filter row that is a category.
inline constexpr int FirstCategoryRow = 3;
