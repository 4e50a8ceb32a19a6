#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace platform {

// The program's icon in the desktop's system tray, with its menu. Either
// mouse button opens the menu.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    // Places the item in the tray; waits up to `waitMs` for a tray host that
    // is still starting (at login the panel may come up after us). False when
    // there is no tray.
    bool CreateMenu(int waitMs = 5000);

    void setImage(const QIcon& icon);
    void setToolTip(const QString& tip);
    // Attaches `menu`; the item owns every menu given to it, replaced ones
    // included, until it goes itself.
    void setMenu(QMenu* menu);
    QMenu* Menu() const { return menu; }
    QSystemTrayIcon* trayIcon() const { return tray; }
    bool IsPlaced() const;

private:
    QSystemTrayIcon* tray;
    QPointer<QMenu> menu;
    // Menus are top-level widgets: a QObject cannot own them, a widget can.
    std::unique_ptr<QWidget> menuOwner = std::make_unique<QWidget>();
    bool placed = false;
};

}  // namespace platform
