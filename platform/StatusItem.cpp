#include "platform/StatusItem.h"

#include "platform/Application.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace platform {

StatusItem::StatusItem(QObject* parent) : QObject(parent), tray(new QSystemTrayIcon(this))
{
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click opens the same menu a right click does.
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && menu)
            menu->popup(QCursor::pos());
    });
}

StatusItem::~StatusItem()
{
    tray->hide();
}

namespace {

bool quitting()
{
    const Application* app = Application::instance();
    return app && app->isQuitting();
}

}  // namespace

bool StatusItem::CreateMenu(int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    while (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Once quitting has begun there is nothing left to place the item for.
        if (deadline.hasExpired() || quitting())
            return false;
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        pause.exec();
    }
    placed = true;
    if (!tray->icon().isNull())
        tray->show();
    return true;
}

bool StatusItem::IsPlaced() const
{
    return placed;
}

void StatusItem::setImage(const QIcon& icon)
{
    tray->setIcon(icon);
    // Shown once it has something to show.
    if (placed && !tray->isVisible())
        tray->show();
}

void StatusItem::setToolTip(const QString& tip)
{
    tray->setToolTip(tip);
}

void StatusItem::setMenu(QMenu* m)
{
    if (m && !m->parent())
        m->setParent(menuOwner.get(), m->windowFlags());
    menu = m;
    tray->setContextMenu(m);
}

}  // namespace platform
