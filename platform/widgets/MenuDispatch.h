#pragma once

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

namespace platform {

// A menu command's handler: returns true when it handled the command.
using MenuHandler = std::function<bool()>;

// Attaches a handler for the item named `itemName` to a window or control.
// It lives as long as `owner`.
void AddMenuHandler(QObject* owner, const QString& itemName, MenuHandler handler);

// Raised on the focused control and its windows while a menu opens and when
// an item's key equivalent arrives, after the items have been enabled by
// whether a handler can take them; lives as long as `owner`.
void AddEnableMenuItemsHandler(QObject* owner, std::function<void()> handler);

// Routes a command from the focused control outwards through its parents and
// window to the application; the first handler that returns true ends it.
// Returns whether one did. A text control of the toolkit's that has no handler
// of its own takes Copy and Select All itself, and enables them as it can.
bool DispatchMenuCommand(const QString& itemName);

// Makes a menu bar's items route their commands by object name and enable
// themselves as their menus open. An item's key equivalent runs the same
// enabling pass for it at that moment and does nothing when the item ends up
// disabled. F10 opens the bar's first menu while its window is active.
void ConnectMenuBar(QMenuBar* bar);

// The item of that name in `bar` (menus and their items), or null.
QAction* FindMenuItem(QMenuBar* bar, const QString& name);

}  // namespace platform
