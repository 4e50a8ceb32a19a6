#include "platform/desktop/StatusItem.h"

#include "platform/desktop/StatusNotifierItem.h"
#include "platform/widgets/Application.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

bool quitting()
{
    const Application* app = Application::instance();
    return app && app->isQuitting();
}

bool statusNotifierHostPresent()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.interface()->isServiceRegistered(watcher).value())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    // A watcher that hangs must not hold start-up for long.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool xembedHostPresent()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;  // never interned: nobody has ever owned it
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

// A Wayland session, whether Qt draws on Wayland or through X: an X client
// there learns nothing of the pointer over a panel.
bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The panel under `point` (global, logical): the top-level X window there
// when it is as thin as a panel; empty when there is none or no X.
QRect panelAt(const QScreen* screen, QPoint point)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !screen)
        return {};
    const qreal ratio = screen->devicePixelRatio();
    const QPoint origin = screen->geometry().topLeft();
    const QPoint native = origin + (point - origin) * ratio;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_translate_coordinates_reply_t* under = xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, root, root, static_cast<int16_t>(native.x()), static_cast<int16_t>(native.y())),
        nullptr);
    const xcb_window_t window = under ? under->child : XCB_NONE;
    std::free(under);
    if (window == XCB_NONE)
        return {};
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return {};
    const QRect nativeRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                           geometry->height + 2 * geometry->border_width);
    std::free(geometry);
    const QRect panel(origin + (nativeRect.topLeft() - origin) / ratio, nativeRect.size() / ratio);
    const QRect whole = screen->geometry();
    const bool thin = std::min(panel.width(), panel.height()) * 4 <= std::min(whole.width(), whole.height());
    return thin ? panel : QRect();
}

// Where along one axis a menu of `length` opens beside [start, end) inside
// [areaStart, areaEnd): after it when it fits there or there is more room
// there, else before it.
int besides(int length, int start, int end, int areaStart, int areaEnd)
{
    int at;
    if (length <= areaEnd - end || areaEnd - end >= start - areaStart)
        at = std::max(end, areaStart);
    else
        at = std::min(start, areaEnd) - length;
    return std::clamp(at, areaStart, std::max(areaStart, areaEnd - length));
}

// Where a menu of `size` opens for an icon at `icon` in `panel` (empty when
// unknown), inside `area`, the screen less its panels: beside the panel
// (below or above a horizontal one, right or left of an upright one), never
// over the icon nor the panel.
QPoint menuPlace(QSize size, const QRect& icon, const QRect& panel, const QRect& area)
{
    const bool upright = panel.isValid() && panel.height() > panel.width();
    const QRect across = !panel.isValid() ? icon
        : upright                         ? QRect(panel.left(), icon.top(), panel.width(), icon.height())
                                          : QRect(icon.left(), panel.top(), icon.width(), panel.height());
    const auto along = [](int length, int start, int areaStart, int areaEnd) {
        return std::clamp(start, areaStart, std::max(areaStart, areaEnd - length));
    };
    if (upright) {
        return {besides(size.width(), across.left(), across.right() + 1, area.left(), area.right() + 1),
                along(size.height(), across.top(), area.top(), area.bottom() + 1)};
    }
    return {along(size.width(), across.left(), area.left(), area.right() + 1),
            besides(size.height(), across.top(), across.bottom() + 1, area.top(), area.bottom() + 1)};
}

}  // namespace

StatusItem::StatusItem(QObject* parent) : QObject(parent), menuOwner(std::make_unique<QWidget>())
{
    menu = new QMenu(menuOwner.get());
    menu->installEventFilter(this);
    connect(menu, &QMenu::aboutToShow, this, [this] { inDoubleClick = false; });
}

bool StatusItem::eventFilter(QObject* watched, QEvent* e)
{
    // The second click of a double click on the icon reaches the open menu,
    // which holds the pointer, and would close it: as a double click when
    // the first click went to our own icon, as a plain press outside the
    // menu when it went to a panel that drew the icon. A double click shows
    // the menu, as a single click does.
    if (watched != menu)
        return QObject::eventFilter(watched, e);
    if (e->type() == QEvent::MouseButtonDblClick) {
        inDoubleClick = true;
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress && opened.isValid()) {
        const auto* press = static_cast<QMouseEvent*>(e);
        const QStyleHints* hints = QGuiApplication::styleHints();
        if (!menu->rect().contains(press->position().toPoint())
            && opened.elapsed() < hints->mouseDoubleClickInterval()
            && (press->globalPosition().toPoint() - openedAt).manhattanLength() <= hints->mouseDoubleClickDistance()) {
            inDoubleClick = true;
            return true;
        }
    }
    if (e->type() == QEvent::MouseButtonRelease && inDoubleClick) {
        inDoubleClick = false;
        return true;
    }
    return QObject::eventFilter(watched, e);
}

StatusItem::~StatusItem()
{
    // The icon goes before its menu: it still points at it.
    if (tray)
        tray->hide();
    delete tray;
    delete notifier;
}

bool StatusItem::HostPresent()
{
    return statusNotifierHostPresent() || xembedHostPresent();
}

bool StatusItem::CreateMenu(int waitMs)
{
    delete watch;
    watch = nullptr;
    if (tray || notifier)
        return true;
    QDeadlineTimer deadline(waitMs);
    while (!HostPresent()) {
        // Once quitting has begun there is nothing left to place the item for.
        if (deadline.hasExpired() || quitting())
            return false;
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        pause.exec();
    }
    if (statusNotifierHostPresent()) {
        notifier = new StatusNotifierItem(menu, this);
        // Wayland gives a program neither the pointer's place nor a say in
        // where its menu opens: there the panel shows the menu itself.
        notifier->setItemIsMenu(onWayland());
        connect(notifier, &StatusNotifierItem::activated, this, [this] {
            if (!onWayland())
                popUp(QRect(QCursor::pos(), QSize(1, 1)));
        });
        notifier->setToolTip(toolTip);
        if (!icon.isNull())
            notifier->setIcon(icon);
        if (notifier->Register())
            return true;
        delete notifier;
        notifier = nullptr;
        if (!xembedHostPresent())
            return false;
    }
    tray = new QSystemTrayIcon(this);
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click opens the same menu a right click does.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            const QRect icon = tray->geometry();
            popUp(icon.isValid() ? icon : QRect(QCursor::pos(), QSize(1, 1)));
        }
    });
    tray->setContextMenu(menu);
    tray->setToolTip(toolTip);
    if (!icon.isNull()) {
        tray->setIcon(icon);
        tray->show();
    }
    return true;
}

void StatusItem::WatchForHost(std::function<void()> arrived)
{
    delete watch;
    watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [this, arrived = std::move(arrived)] {
        if (!HostPresent())
            return;
        watch->deleteLater();
        watch = nullptr;
        arrived();
    });
    watch->start(250);
}

void StatusItem::popUp(const QRect& icon)
{
    openedAt = QCursor::pos();
    opened.start();
    const QScreen* screen = QGuiApplication::screenAt(icon.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        menu->popup(icon.bottomLeft());
        return;
    }
    menu->ensurePolished();
    menu->popup(menuPlace(menu->sizeHint(), icon, panelAt(screen, icon.center()), screen->availableGeometry()));
}

void StatusItem::setImage(const QIcon& image)
{
    const bool same = icon.cacheKey() == image.cacheKey();
    icon = image;
    if (notifier && !same)
        notifier->setIcon(icon);
    if (!tray)
        return;
    // The same icon again would only be drawn again.
    if (tray->icon().cacheKey() != icon.cacheKey())
        tray->setIcon(icon);
    // Shown once it has something to show.
    if (!tray->isVisible())
        tray->show();
}

void StatusItem::setToolTip(const QString& tip)
{
    toolTip = tip;
    if (tray)
        tray->setToolTip(tip);
    if (notifier)
        notifier->setToolTip(tip);
}

}  // namespace platform
