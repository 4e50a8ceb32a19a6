#include "platform/widgets/MenuDispatch.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTextEdit>
#include <QWidget>
#include <optional>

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
// A menu bar's commands start in the window that owns the bar, at the control
// that has (or last had) its focus, even while that window is not the active
// one: a closing dialog can leave no window active for a while.
QList<QObject*> route(QWidget* owner = nullptr)
{
    QList<QObject*> chain;
    QWidget* start = QApplication::focusWidget();
    if (owner && (!start || start->window() != owner))
        start = owner->focusWidget() ? owner->focusWidget() : owner;
    if (start && isMenu(start) && lastFocus() && lastFocus()->window() == start->window())
        start = lastFocus();
    if (!start)
        start = QApplication::activeWindow();
    for (QWidget* w = start; w; w = w->parentWidget())
        chain << w;
    chain << qApp;
    return chain;
}

// The toolkit's text controls copy and select all by themselves, as the
// framework's own text controls did without a handler in the program: Copy
// while something is selected, Select All while there is text. Whether
// `target` can, and when `run` it does; empty when `target` is no such
// control or the item is another.
std::optional<bool> textControlCommand(QObject* target, const QString& itemName, bool run)
{
    const bool copy = itemName == QLatin1String("EditCopy");
    if (!copy && itemName != QLatin1String("EditSelectAll"))
        return std::nullopt;
    const auto area = [&](auto* text) {
        const bool can = copy ? text->textCursor().hasSelection() : !text->document()->isEmpty();
        if (can && run)
            copy ? text->copy() : text->selectAll();
        return can;
    };
    if (auto* plain = qobject_cast<QPlainTextEdit*>(target))
        return area(plain);
    if (auto* rich = qobject_cast<QTextEdit*>(target))
        return area(rich);
    if (auto* field = qobject_cast<QLineEdit*>(target)) {
        const bool can = copy ? field->hasSelectedText() && field->echoMode() == QLineEdit::Normal : !field->text().isEmpty();
        if (can && run)
            copy ? field->copy() : field->selectAll();
        return can;
    }
    return std::nullopt;
}

bool dispatch(const QString& itemName, QWidget* owner)
{
    for (QObject* target : route(owner)) {
        const auto it = registry().constFind(target);
        if (it != registry().constEnd()) {
            const auto handler = it->commands.constFind(itemName);
            if (handler != it->commands.constEnd() && *handler && (*handler)())
                return true;
            if (handler != it->commands.constEnd())
                continue;
        }
        if (const std::optional<bool> done = textControlCommand(target, itemName, true))
            return *done;
    }
    return false;
}

bool hasHandler(const QString& itemName, QWidget* owner)
{
    for (QObject* target : route(owner)) {
        const auto it = registry().constFind(target);
        if (it != registry().constEnd() && it->commands.contains(itemName))
            return true;
        if (const std::optional<bool> can = textControlCommand(target, itemName, false))
            return *can;
    }
    return false;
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
    return dispatch(itemName, nullptr);
}

namespace {

// The window that shows the menu bar, or null while it is shown by none.
QWidget* ownerOf(QMenuBar* bar)
{
    QWidget* window = bar ? bar->window() : nullptr;
    return window == bar ? nullptr : window;
}

// The enabling pass: items enable themselves by whether a handler on the
// route can take them, then the route's controls and windows set what they
// know better, outermost first.
void enableItems(QMenu* menu, QWidget* owner)
{
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && !action->menu() && action->property("autoEnable").toBool())
            action->setEnabled(hasHandler(action->objectName(), owner));
    }
    const QList<QObject*> chain = route(owner);
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
        const auto found = registry().constFind(*it);
        if (found != registry().constEnd() && found->enableMenuItems)
            found->enableMenuItems();
    }
}

// While its menu is closed an item stays enabled, so that the toolkit hands
// its key equivalent to the gate below rather than to the focused control.
void keepEnabledForKeys(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (action->property("autoEnable").toBool())
            action->setEnabled(true);
    }
}

// Runs the enabling pass for an item when its key equivalent arrives, and
// lets the key run the item only when the pass enables it. A disabled item's
// key does nothing at all: it reaches neither the item nor any control.
class KeyEquivalentGate : public QObject {
public:
    KeyEquivalentGate(QMenu* menu, QMenuBar* bar) : QObject(menu), menu(menu), bar(bar) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        auto* action = qobject_cast<QAction*>(watched);
        if (!action)
            return false;
        enableItems(menu, ownerOf(bar));
        const bool enabled = action->isEnabled();
        keepEnabledForKeys(menu);
        return !enabled;
    }

private:
    QMenu* menu;
    QPointer<QMenuBar> bar;
};

void connectMenu(QMenu* menu, QMenuBar* bar)
{
    QPointer<QMenuBar> owningBar(bar);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, owningBar] { enableItems(menu, ownerOf(owningBar)); });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] { keepEnabledForKeys(menu); });
    auto* gate = new KeyEquivalentGate(menu, bar);
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            connectMenu(action->menu(), bar);
        } else if (!action->isSeparator()) {
            action->installEventFilter(gate);
            QObject::connect(action, &QAction::triggered, action, [action, owningBar] {
                dispatch(action->objectName(), ownerOf(owningBar));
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
            connectMenu(action->menu(), bar);
    }
    // F10 opens the first menu, as in the desktop's other programs; the
    // toolkit offers it only on some platforms.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), bar);
    f10->setContext(Qt::WindowShortcut);
    QObject::connect(f10, &QShortcut::activated, bar, [bar] {
        for (QAction* action : bar->actions()) {
            if (action->menu() && action->isVisible() && action->isEnabled()) {
                bar->setActiveAction(action);
                return;
            }
        }
    });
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
