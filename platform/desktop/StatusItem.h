#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QTimer;
class QSystemTrayIcon;
class QWidget;

namespace platform {

class StatusNotifierItem;

// The program's icon in the desktop's system tray, with its menu. Either
// mouse button opens the menu. On a panel that hosts icons over D-Bus the
// item is our own StatusNotifierItem; on an XEmbed tray, Qt's tray icon.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    // Places the item in the tray once a tray host is running; waits up to
    // `waitMs` for one that is still starting (at login the panel may come up
    // after us). False when there is none.
    bool CreateMenu(int waitMs = 5000);

    void setImage(const QIcon& icon);
    void setToolTip(const QString& tip);
    // The item's one menu, for as long as the item lives. Panels that draw
    // the menu themselves fetch its layout once and then follow only the
    // changes announced for it, so it is changed in place, never replaced.
    QMenu* Menu() const { return menu; }
    // The XEmbed tray's icon; null until the item is placed there.
    QSystemTrayIcon* trayIcon() const { return tray; }

    // Whether a tray host of either kind runs on this desktop: a
    // StatusNotifierItem watcher with a host registered, or the owner of the
    // XEmbed system-tray selection.
    static bool HostPresent();

    // While the program tells the user there is no tray: calls `arrived`
    // once when a host of either kind comes. The next CreateMenu stops it.
    void WatchForHost(std::function<void()> arrived);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Opens the menu beside `icon` (global), clear of any panel.
    void popUp(const QRect& icon);

    // Made only once a host is there: Qt picks the kind of tray for good
    // when the first icon is made.
    QSystemTrayIcon* tray = nullptr;
    StatusNotifierItem* notifier = nullptr;
    QTimer* watch = nullptr;
    // Menus are top-level widgets: a QObject cannot own them, a widget can.
    std::unique_ptr<QWidget> menuOwner;
    QMenu* menu = nullptr;
    QIcon icon;
    QString toolTip;
    // Where and when a click on the icon last opened the menu.
    QPoint openedAt;
    QElapsedTimer opened;
    bool inDoubleClick = false;
};

}  // namespace platform
