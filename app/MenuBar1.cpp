#include "app/MenuBar1.h"

#include "platform/widgets/Application.h"
#include "platform/widgets/MenuDispatch.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

namespace {
QPointer<MenuBar1> theMenuBar;
}

MenuBar1* MenuBar1::instance()
{
    if (!theMenuBar)
        theMenuBar = new MenuBar1;
    return theMenuBar;
}

void MenuBar1::release()
{
    delete theMenuBar;
}

MenuBar1::MenuBar1()
{
    setObjectName(QStringLiteral("MenuBar1"));
    Constructor();
    platform::ConnectMenuBar(this);
}

void MenuBar1::Constructor()
{
    Untitled0();
    Untitled1();
    Untitled2();
}

void MenuBar1::Untitled0()
{
    addNamedMenu("FileMenu", QStringLiteral("&File"));
    addItem("FileMenu", "FileQuit", QStringLiteral("&Quit"), "Ctrl+Q", QAction::QuitRole);
}

void MenuBar1::Untitled1()
{
    addNamedMenu("EditMenu", QStringLiteral("&Edit"));
    addItem("EditMenu", "EditUndo", QStringLiteral("&Undo"), "Ctrl+Z");
    addItem("EditMenu", "UntitledMenu1", QStringLiteral("-"));
    addItem("EditMenu", "EditCut", QStringLiteral("Cu&t"), "Ctrl+X");
    addItem("EditMenu", "EditCopy", QStringLiteral("&Copy"), "Ctrl+C");
    addItem("EditMenu", "EditPaste", QStringLiteral("&Paste"), "Ctrl+V");
    addItem("EditMenu", "EditClear", QStringLiteral("&Delete"));
    addItem("EditMenu", "UntitledMenu0", QStringLiteral("-"));
    addItem("EditMenu", "EditSelectAll", QStringLiteral("Select &All"), "Ctrl+A");
}

void MenuBar1::Untitled2()
{
    addNamedMenu("HelpMenu", QStringLiteral("&Help"));
    addItem("HelpMenu", "HelpHelp", QStringLiteral("&Help"), "F1");
    addItem("HelpMenu", "HelpWebsite", QStringLiteral("&Website"));
    addItem("HelpMenu", "HelpAbout", QStringLiteral("&About"), nullptr, QAction::AboutRole);
    addItem("HelpMenu", "HelpPreferences", QStringLiteral("&Preferences"), nullptr, QAction::PreferencesRole);
}

QMenu* MenuBar1::addNamedMenu(const char* name, const QString& text)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    menu->menuAction()->setProperty("autoEnable", true);
    menu->setTitle(text);
    addMenu(menu);
    return menu;
}

void MenuBar1::addItem(const char* menuName, const char* name, const QString& text, const char* key,
                       QAction::MenuRole role)
{
    auto* menu = findChild<QMenu*>(QLatin1String(menuName), Qt::FindDirectChildrenOnly);
    auto* item = new QAction(menu);
    item->setObjectName(QLatin1String(name));
    item->setProperty("autoEnable", true);
    if (text == QLatin1String("-")) {
        item->setSeparator(true);
    } else {
        item->setText(text);
        item->setMenuRole(role);
        if (key)
            item->setShortcut(QKeySequence(QLatin1String(key)));
    }
    menu->addAction(item);
}

namespace {

QAction* currentItem(const char* name)
{
    auto* app = platform::Application::instance();
    return platform::FindMenuItem(app ? app->MenuBar() : nullptr, QLatin1String(name));
}

}  // namespace

QMenu* EditMenu()
{
    QAction* item = currentItem("EditMenu");
    return item ? item->menu() : nullptr;
}

QAction* EditClear() { return currentItem("EditClear"); }
QAction* EditPaste() { return currentItem("EditPaste"); }
QAction* EditCopy() { return currentItem("EditCopy"); }
QAction* EditCut() { return currentItem("EditCut"); }
QAction* EditSelectAll() { return currentItem("EditSelectAll"); }
