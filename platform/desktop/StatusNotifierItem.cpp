/*
 * Serves the tray icon on the D-Bus session bus as two exported objects: a StatusNotifierObject at
 * /StatusNotifierItem that carries the icon, tool tip and click slots, and a DBusMenuObject at
 * /MenuBar that turns a QMenu's actions into com.canonical.dbusmenu layouts and passes clicks back
 * as queued triggers. StatusNotifierItem owns both as QObject children. Its constructor registers
 * the marshalled struct types, and Register then exports the objects, claims a per-process service
 * name and tells the watcher. setIcon and setToolTip write into the item object and emit its
 * change signals, while menu changes reach panels as LayoutUpdated, driven by an event filter on
 * the menu.
 */
#include "platform/desktop/StatusNotifierItem.h"

#include <QAction>
#include <QActionEvent>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QtEndian>

#include <unistd.h>

namespace platform {

// One picture of the icon: width, height, ARGB32 in network byte order.
struct SniPixmap {
    // Size in pixels; setIcon fills bytes with 4 × width × height bytes, so a 16×16 picture
    // carries 1024 bytes.
    int width = 0;
    int height = 0;
    QByteArray bytes;
};

// Marshalled as (sa(iiay)ss): icon name, pictures, title, text; ToolTip below fills only the
// title.
struct SniToolTip {
    QString iconName;
    QList<SniPixmap> pixmaps;
    QString title;
    QString text;
};

// A row of the menu and, for the root, its rows.
struct DBusMenuLayout {
    // Id 0 is the root; properties are the row's dbusmenu properties; GetLayout nests rows only
    // one level under the root.
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

// One row's id and properties, as GetGroupProperties returns them.
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};

// One entry of an EventGroup call; only id and eventId are acted on.
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

}  // namespace platform

// Lets QVariant hold these structs, which QDBusVariant wrapping and qDBusRegisterMetaType both
// rely on.
Q_DECLARE_METATYPE(platform::SniPixmap)
Q_DECLARE_METATYPE(platform::SniToolTip)
Q_DECLARE_METATYPE(platform::DBusMenuLayout)
Q_DECLARE_METATYPE(platform::DBusMenuItemProperties)
Q_DECLARE_METATYPE(platform::DBusMenuEvent)

namespace platform {

namespace {

// Used both as the watcher's bus name and as the interface name of RegisterStatusNotifierItem.
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
// Paths the two objects are exported at; the Menu property hands menuPath to the panel.
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/MenuBar");

}  // namespace

// Each pair of operators writes and reads the same fields in the same order inside one structure;
// that order fixes the D-Bus signature, here (iiay), so changing it changes what panels receive.
QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& pixmap)
{
    arg.beginStructure();
    arg << pixmap.width << pixmap.height << pixmap.bytes;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& pixmap)
{
    arg.beginStructure();
    arg >> pixmap.width >> pixmap.height >> pixmap.bytes;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& tip)
{
    arg.beginStructure();
    arg << tip.iconName << tip.pixmaps << tip.title << tip.text;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& tip)
{
    arg.beginStructure();
    arg >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    arg.endStructure();
    return arg;
}

// Children go out as an array of variants, each wrapping a whole layout, giving the (ia{sv}av)
// shape; each child is marshalled through this same operator in turn.
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayout& layout)
{
    arg.beginStructure();
    arg << layout.id << layout.properties;
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayout& child : layout.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

// Each child arrives as a variant whose value is still an undecoded QDBusArgument, read into a row
// by calling this operator again, so nesting of any depth is read.
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayout& layout)
{
    arg.beginStructure();
    arg >> layout.id >> layout.properties;
    // Clearing first keeps a reused layout from gaining rows on top of its old ones.
    layout.children.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        DBusMenuLayout row;
        child.variant().value<QDBusArgument>() >> row;
        layout.children << row;
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemProperties& item)
{
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemProperties& item)
{
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& event)
{
    arg.beginStructure();
    arg << event.id << event.eventId << event.data << event.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& event)
{
    arg.beginStructure();
    arg >> event.id >> event.eventId >> event.data >> event.timestamp;
    arg.endStructure();
    return arg;
}

// org.kde.StatusNotifierItem at /StatusNotifierItem.
class StatusNotifierObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconThemePath READ Empty)
    Q_PROPERTY(QString IconName READ Empty)
    Q_PROPERTY(QList<platform::SniPixmap> IconPixmap READ IconPixmap)
    Q_PROPERTY(QString OverlayIconName READ Empty)
    Q_PROPERTY(QList<platform::SniPixmap> OverlayIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionIconName READ Empty)
    Q_PROPERTY(QList<platform::SniPixmap> AttentionIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ Empty)
    Q_PROPERTY(platform::SniToolTip ToolTip READ ToolTip)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)

public:
    // The owner is the QObject parent, so this dies with it; the pointer is kept to emit the
    // owner's activated signal from the slots.
    explicit StatusNotifierObject(StatusNotifierItem* owner) : QObject(owner), owner(owner) {}

    QString Category() const { return QStringLiteral("ApplicationStatus"); }
    QString Id() const { return QCoreApplication::applicationName(); }
    QString Title() const { return QGuiApplication::applicationDisplayName(); }
    QString Status() const { return QStringLiteral("Active"); }
    int WindowId() const { return 0; }
    // Serves every name property the item leaves unset, so IconPixmap is the only source of a
    // picture.
    QString Empty() const { return {}; }
    QList<SniPixmap> IconPixmap() const { return pixmaps; }
    QList<SniPixmap> NoPixmaps() const { return {}; }
    // Only the title is filled, with the text given to setToolTip; icon name, pictures and body
    // stay empty.
    SniToolTip ToolTip() const { return {{}, {}, toolTip, {}}; }
    bool ItemIsMenu() const { return itemIsMenu; }
    QDBusObjectPath Menu() const { return QDBusObjectPath(menuPath); }

    // Public so StatusNotifierItem writes them directly; a panel reads them when it fetches the
    // properties.
    QList<SniPixmap> pixmaps;
    QString toolTip;
    bool itemIsMenu = false;

public slots:
    // A primary click and a context-menu click both reach the owner as one activated signal; the
    // click position is ignored.
    void Activate(int, int) { emit owner->activated(); }
    void ContextMenu(int, int) { emit owner->activated(); }
    // Secondary clicks and scrolling are accepted and do nothing.
    void SecondaryActivate(int, int) {}
    void Scroll(int, const QString&) {}

signals:
    // Exported through ExportAllSignals, so emitting NewIcon or NewToolTip is how panels learn to
    // read that property again.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem* owner;
};

// com.canonical.dbusmenu at /MenuBar: the QMenu's actions, each with an id
// of its own for as long as it is in the menu.
class DBusMenuObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ Version)
    Q_PROPERTY(QString TextDirection READ TextDirection)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

public:
    // Watches the menu for added, changed and removed actions, and numbers every action already in
    // it at once, so those ids run 1, 2, 3 in menu order.
    DBusMenuObject(QMenu* menu, QObject* parent) : QObject(parent), menu(menu)
    {
        menu->installEventFilter(this);
        for (QAction* action : menu->actions())
            idOf(action);
    }

    uint Version() const { return 3; }
    QString TextDirection() const
    {
        return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
    }
    QString Status() const { return QStringLiteral("normal"); }
    QStringList IconThemePath() const { return {}; }

public slots:
    // Answers with a flat tree whatever depth or property list is asked for: for the root, one
    // childless row per action in menu order, numbering any action that has none yet; for a known
    // id, that row's properties alone; for an unknown id, an empty layout carrying that id. The
    // current revision goes back with it.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, platform::DBusMenuLayout& layout)
    {
        Q_UNUSED(recursionDepth);
        Q_UNUSED(propertyNames);
        layout = {};
        layout.id = parentId;
        if (parentId == 0) {
            layout.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
            if (menu) {
                for (QAction* action : menu->actions())
                    layout.children << DBusMenuLayout{idOf(action), properties(action), {}};
            }
        } else if (QAction* action = actions.value(parentId)) {
            layout.properties = properties(action);
        }
        return revision;
    }

    // Ids it no longer knows are skipped rather than reported; the property filter is ignored, so
    // each found row comes with all its properties.
    QList<platform::DBusMenuItemProperties> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
    {
        Q_UNUSED(propertyNames);
        QList<DBusMenuItemProperties> found;
        for (int id : ids) {
            if (QAction* action = actions.value(id))
                found << DBusMenuItemProperties{id, properties(action)};
        }
        return found;
    }

    // An unknown id or property name gives an empty variant.
    QDBusVariant GetProperty(int id, const QString& name)
    {
        QAction* action = actions.value(id);
        return QDBusVariant(action ? properties(action).value(name) : QVariant());
    }

    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp)
    {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        // Any event other than a click is ignored.
        if (eventId != QLatin1String("clicked"))
            return;
        // actions holds QPointers, so an action deleted since it was numbered comes back null
        // here.
        QAction* action = actions.value(id);
        // Once the call is answered: the command may end the program.
        if (action && action->isEnabled() && !action->isSeparator())
            QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
    }

    // Known ids go through Event, so only their clicks act; the ids returned are the unknown ones,
    // the protocol's error list.
    QList<int> EventGroup(const QList<platform::DBusMenuEvent>& events)
    {
        QList<int> unknown;
        for (const DBusMenuEvent& event : events) {
            if (actions.contains(event.id))
                Event(event.id, event.eventId, event.data, event.timestamp);
            else
                unknown << event.id;
        }
        return unknown;
    }

    // False tells the panel it need not fetch the layout again before showing; changes are
    // announced only through LayoutUpdated.
    bool AboutToShow(int) { return false; }

    // The root, id 0, is always accepted; any other id not in the menu goes into idErrors. The
    // empty return says no row needs refreshing.
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
    {
        for (int id : ids) {
            if (id != 0 && !actions.contains(id))
                idErrors << id;
        }
        return {};
    }

signals:
    // parent 0 says the whole tree changed; revision is the value GetLayout returns from then on.
    void LayoutUpdated(uint revision, int parent);

protected:
    // A removed action loses its id at once, before the queued announcement, so requests answered
    // in between no longer find it; added actions are numbered only when GetLayout lists them. The
    // base result is returned, so the menu still gets every event.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == menu) {
            switch (e->type()) {
            case QEvent::ActionRemoved:
                forget(static_cast<QActionEvent*>(e)->action());
                announceLater();
                break;
            case QEvent::ActionAdded:
            case QEvent::ActionChanged:
                announceLater();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    // Ids only grow from lastId and are never given out again, so an action removed and added back
    // gets a new id and a panel's stale id cannot reach another row.
    int idOf(QAction* action)
    {
        auto found = ids.constFind(action);
        if (found != ids.constEnd())
            return *found;
        const int id = ++lastId;
        ids.insert(action, id);
        actions.insert(id, action);
        return id;
    }

    void forget(QAction* action)
    {
        // take gives 0 for an action never numbered; 0 is the root and never an action's id, so
        // nothing is removed then.
        const int id = ids.take(action);
        if (id)
            actions.remove(id);
    }

    // Separators carry only their type and visibility, other rows a label from Label and an
    // enabled flag: an enabled but hidden action "&Quit" gives label "_Quit", enabled true,
    // visible false.
    static QVariantMap properties(const QAction* action)
    {
        QVariantMap props;
        if (action->isSeparator()) {
            props.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            props.insert(QStringLiteral("label"), StatusNotifierItem::Label(action->text()));
            props.insert(QStringLiteral("enabled"), action->isEnabled());
        }
        props.insert(QStringLiteral("visible"), action->isVisible());
        return props;
    }

    // A rebuild changes many rows at once: one announcement for all of them,
    // sent before any later request is answered.
    void announceLater()
    {
        // However many menu events arrive before the queued call runs, one LayoutUpdated goes out
        // and the revision rises once.
        if (announcing)
            return;
        announcing = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                announcing = false;
                ++revision;
                emit LayoutUpdated(revision, 0);
            },
            Qt::QueuedConnection);
    }

    // A QPointer, since the menu may be gone; GetLayout then answers with a root that has no rows.
    QPointer<QMenu> menu;
    // ids and actions map both ways between actions and ids and are kept in step by idOf and
    // forget.
    QHash<QAction*, int> ids;
    QHash<int, QPointer<QAction>> actions;
    int lastId = 0;
    // Starts at 1 and rises by one with each announcement.
    uint revision = 1;
    bool announcing = false;
};

// The service name carries the process id, org.kde.StatusNotifierItem-1234-1 for process 1234, so
// each running instance owns a name of its own; both objects are children of this item.
StatusNotifierItem::StatusNotifierItem(QMenu* menu, QObject* parent)
    : QObject(parent),
      service(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(::getpid())),
      item(new StatusNotifierObject(this)),
      menuObject(new DBusMenuObject(menu, this))
{
    // The exported properties and methods use these types and lists, so they are registered before
    // Register puts the objects on the bus.
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<QList<SniPixmap>>();
    qDBusRegisterMetaType<SniToolTip>();
    qDBusRegisterMetaType<DBusMenuLayout>();
    qDBusRegisterMetaType<DBusMenuItemProperties>();
    qDBusRegisterMetaType<QList<DBusMenuItemProperties>>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<QList<DBusMenuEvent>>();
}

// Takes both objects and the name off the session bus; the objects themselves go with this item as
// its QObject children.
StatusNotifierItem::~StatusNotifierItem()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(itemPath);
    bus.unregisterObject(menuPath);
    bus.unregisterService(service);
}

// A path that already has an object is not exported again, and a name this connection already owns
// counts as success, so calling Register a second time does not fail on those steps.
bool StatusNotifierItem::Register()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
        | QDBusConnection::ExportAllProperties;
    if (!bus.objectRegisteredAt(itemPath) && !bus.registerObject(itemPath, item, exported))
        return false;
    if (!bus.objectRegisteredAt(menuPath) && !bus.registerObject(menuPath, menuObject, exported))
        return false;
    // registerService fails when the name is taken; that is accepted only when the owner is this
    // very connection.
    if (!bus.registerService(service) && bus.interface()->serviceOwner(service).value() != bus.baseService())
        return false;

    // Captures a copy of the service name so the lambda can outlive this call inside the watcher
    // connection; it blocks up to 5000 ms, and anything other than a normal reply, such as an
    // error, counts as failure.
    const auto tellWatcher = [service = service] {
        QDBusMessage add = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                          watcherService, QStringLiteral("RegisterStatusNotifierItem"));
        add << service;
        return QDBusConnection::sessionBus().call(add, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    };
    if (!tellWatcher())
        return false;
    // A panel that restarts brings a new watcher, which knows no items yet.
    auto* watcher = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    // The result of telling the watcher again is ignored.
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [tellWatcher] { tellWatcher(); });
    return true;
}

// Sends one picture per size the icon lists, at device pixel ratio 1, each pixel a 32-bit ARGB
// word in big-endian order; an icon listing 16×16 and 32×32 gives two pictures of 1024 and 4096
// bytes, and one listing no sizes gives none.
void StatusNotifierItem::setIcon(const QIcon& icon)
{
    QList<SniPixmap> pixmaps;
    for (const QSize& size : icon.availableSizes()) {
        // Converting to ARGB32 makes each scan line width 32-bit words in host order.
        const QImage image = icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        SniPixmap pixmap{image.width(), image.height(), QByteArray(4 * image.width() * image.height(), Qt::Uninitialized)};
        auto* out = reinterpret_cast<quint32*>(pixmap.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        pixmaps << pixmap;
    }
    item->pixmaps = pixmaps;
    emit item->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& tip)
{
    // Unchanged text sends no NewToolTip.
    if (item->toolTip == tip)
        return;
    item->toolTip = tip;
    emit item->NewToolTip();
}

void StatusNotifierItem::setItemIsMenu(bool itemIsMenu)
{
    // No signal announces this change; panels see it when they next read ItemIsMenu.
    item->itemIsMenu = itemIsMenu;
}

// Traced: "A_B &&C &Quit" becomes "A__B &C _Quit". A lone "&" at the very end falls to the last
// branch and is kept as it is.
QString StatusNotifierItem::Label(const QString& menuText)
{
    QString label;
    // Room for a few doubled underscores without growing.
    label.reserve(menuText.size() + 4);
    for (qsizetype i = 0; i < menuText.size(); ++i) {
        const QChar c = menuText[i];
        if (c == QLatin1Char('_')) {
            label += QLatin1String("__");
        } else if (c == QLatin1Char('&') && i + 1 < menuText.size()) {
            // "&&" is a literal "&"; "&x" makes x the access key.
            ++i;
            if (menuText[i] != QLatin1Char('&'))
                label += QLatin1Char('_');
            // An access key that is itself "_" still doubles, so "&_" becomes "___".
            label += menuText[i] == QLatin1Char('_') ? QStringLiteral("__") : QString(menuText[i]);
        } else {
            label += c;
        }
    }
    return label;
}

}  // namespace platform

#include "StatusNotifierItem.moc"
