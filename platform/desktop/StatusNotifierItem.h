#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;

namespace platform {

class StatusNotifierObject;
class DBusMenuObject;

// The tray icon as a StatusNotifierItem on the session bus, with its menu
// served over com.canonical.dbusmenu from a QMenu's actions. Qt's own D-Bus
// tray cannot send a label exactly as it reads in the menu, nor let the panel
// show the menu on a left click.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    // Serves `menu` as it is now and as it changes; the menu outlives this.
    explicit StatusNotifierItem(QMenu* menu, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Puts the item on the bus and tells the watcher; false when either fails.
    // A watcher that comes back later (a restarted panel) is told again.
    bool Register();

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& tip);
    // True: a left click opens the menu the panel draws from the layout.
    // False: the panel reports the click and the program answers it.
    void setItemIsMenu(bool itemIsMenu);

    // How a panel is to be sent a menu text: a literal "_" doubled, Qt's
    // "&&" a literal "&", Qt's access key "&x" the panel's "_x".
    static QString Label(const QString& menuText);

signals:
    // A click that the panel left to the program (Activate or ContextMenu).
    void activated();

private:
    friend class StatusNotifierObject;
    friend class DBusMenuObject;

    QString service;
    StatusNotifierObject* item;
    DBusMenuObject* menuObject;
};

}  // namespace platform
