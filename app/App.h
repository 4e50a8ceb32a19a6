#pragma once

#include "platform/widgets/Application.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QList>
#include <QPointer>
#include <memory>

class QMenu;
namespace platform {
class StatusItem;
}

// An item of the status-bar menu that carries out its own command.
class MyNSMenuItem : public QAction {
    Q_OBJECT
public:
    explicit MyNSMenuItem(QObject* parent = nullptr);
    void Event_Action();
    // What "Show Skeldrake" does: the main window brought to the user.
    static void ShowSkeldrake();
};

// The application object: start-up and quitting, the shortcut store's
// connection and the status item.
class App : public platform::Application {
public:
    App();
    ~App() override;

    // The running application object.
    static App* instance();

    // The status-bar item, its current menu and that menu's items.
    std::unique_ptr<platform::StatusItem> statusitem;
    QPointer<QMenu> menu;
    QList<QAction*> items;
    QPointer<QMenu> submenu;
    QPointer<QMenu> subsubmenu;

    void Event_Open() override;
    void Event_Close() override;

    // What another launch asks for: "Show Skeldrake". While start-up runs
    // the request is kept for its end, where start-up's own hiding of the
    // main window would otherwise undo it.
    void ShowAtRequest();

    // Connects Globals::DB to the shortcut store, creating and filling it on
    // the first run; on failure tells the user and quits.
    void OpenDatabase();
    // Creates the store's file and its table; false (after telling the user
    // and quitting) when the file cannot be created, a thrown error when the
    // table cannot.
    bool CreateDatabaseFile();

    // Pops the Edit menu up at the pointer on a contextual click.
    void ShowEditMenu();
    // Gives the status item its round icon, in colour or black and white.
    void SetIcon();
    // Builds the status-bar menu from the store, and leaves it (and the
    // panel showing it) alone when its rows would not change. False when the
    // store cannot be read: the menu then stays as it was, and the caller
    // reports.
    bool CreateMenu();

private:
    bool startedUp = false;
    bool shownAtRequest = false;
    // Built once for each look: every new icon adds its scaled copies to
    // Qt's pixmap cache.
    QIcon colourIcon, plainIcon;
};
