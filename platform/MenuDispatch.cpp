#include "platform/MenuDispatch.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

struct Handlers {
    QHash<QString, MenuHandler> commands;
    std::function<void()> enableMenuItems;
};

QHash<QObject*, Handlers>& registry()
{
    static QHash<QObject*, Handlers> handlers;
    return handlers;
}

Handlers& handlersOf(QObject* owner)
{
    auto& all = registry();
    if (!all.contains(owner))
        QObject::connect(owner, &QObject::destroyed, [owner] { registry().remove(owner); });
    return all[owner];
}

bool isMenu(QWidget* w)
{
    return qobject_cast<QMenuBar*>(w) || qobject_cast<QMenu*>(w);
}

// The control that had the focus before a menu took it: driving the menu
// bar from the keyboard gives the menu bar the focus.
QPointer<QWidget>& lastFocus()
{
    static QPointer<QWidget> widget = [] {
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
            if (now && !isMenu(now))
                lastFocus() = now;
        });
        return QPointer<QWidget>();
    }();
    return widget;
}

// The focused control, its parents up to its window, then the application.
QList<QObject*> route()
{
    QList<QObject*> chain;
    QWidget* start = QApplication::focusWidget();
    if (start && isMenu(start) && lastFocus() && lastFocus()->window() == start->window())
        start = lastFocus();
    if (!start)
        start = QApplication::activeWindow();
    for (QWidget* w = start; w; w = w->parentWidget())
        chain << w;
    chain << qApp;
    return chain;
}

}  // namespace

void AddMenuHandler(QObject* owner, const QString& itemName, MenuHandler handler)
{
    handlersOf(owner).commands.insert(itemName, std::move(handler));
}

void AddEnableMenuItemsHandler(QObject* owner, std::function<void()> handler)
{
    handlersOf(owner).enableMenuItems = std::move(handler);
}

bool DispatchMenuCommand(const QString& itemName)
{
    for (QObject* target : route()) {
        const auto it = registry().constFind(target);
        if (it == registry().constEnd())
            continue;
        const auto handler = it->commands.constFind(itemName);
        if (handler != it->commands.constEnd() && *handler && (*handler)())
            return true;
    }
    return false;
}

bool HasMenuHandler(const QString& itemName)
{
    for (QObject* target : route()) {
        const auto it = registry().constFind(target);
        if (it != registry().constEnd() && it->commands.contains(itemName))
            return true;
    }
    return false;
}

namespace {

void enableItems(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && !action->menu() && action->property("autoEnable").toBool())
            action->setEnabled(HasMenuHandler(action->objectName()));
    }
    const QList<QObject*> chain = route();
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
        const auto found = registry().constFind(*it);
        if (found != registry().constEnd() && found->enableMenuItems)
            found->enableMenuItems();
    }
}

void connectMenu(QMenu* menu)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { enableItems(menu); });
    // Between openings every item stays enabled, so that its key equivalent
    // always reaches the route; an item nobody handles then does nothing.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        for (QAction* action : menu->actions()) {
            if (action->property("autoEnable").toBool())
                action->setEnabled(true);
        }
    });
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            connectMenu(action->menu());
        } else if (!action->isSeparator()) {
            QObject::connect(action, &QAction::triggered, action, [action] {
                DispatchMenuCommand(action->objectName());
            });
        }
    }
}

QAction* findIn(QMenu* menu, const QString& name)
{
    for (QAction* action : menu->actions()) {
        if (action->objectName() == name)
            return action;
        if (action->menu()) {
            if (action->menu()->objectName() == name)
                return action;
            if (QAction* found = findIn(action->menu(), name))
                return found;
        }
    }
    return nullptr;
}

}  // namespace

void ConnectMenuBar(QMenuBar* bar)
{
    lastFocus();  // start following the focus
    for (QAction* action : bar->actions()) {
        if (action->menu())
            connectMenu(action->menu());
    }
}

QAction* FindMenuItem(QMenuBar* bar, const QString& name)
{
    if (!bar || name.isEmpty())
        return nullptr;
    for (QAction* action : bar->actions()) {
        if (action->objectName() == name || (action->menu() && action->menu()->objectName() == name))
            return action;
        if (action->menu()) {
            if (QAction* found = findIn(action->menu(), name))
                return found;
        }
    }
    return nullptr;
}

}  // namespace platform
