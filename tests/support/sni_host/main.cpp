// A light StatusNotifierItem tray host, run by the tests in place of a
// desktop panel. It behaves as panels do: it registers as the watcher and as
// a host, fetches an item's menu layout once and fetches it again only when
// the item announces a new one, and chooses a menu item by sending the
// "clicked" event for the id it holds.
//
// Reports on standard output, one line each:
//   ready                       the watcher and the host are registered
//   item SERVICE PATH           an item registered
//   icon SIZE...                the item's pixmap sizes ("16x16 32x32"); each
//                               is saved as icon-SIZE.png in the folder
//                               given as the first argument
//   layout REVISION ROW<TAB>ROW the menu as last fetched: each row its label as
//                               a panel shows it ("_x" an access key x, "__" a
//                               "_"), "-" for a separator, "(off)" after a
//                               disabled one; one line per fetch, and the host
//                               fetches again only on LayoutUpdated
//   clicked LABEL ID / missing LABEL
//   itemismenu true|false       read when the item registered
//   leftclick activated|menu    a left click as waybar handles it: the menu
//                               shown from the layout the host holds when the
//                               item is a menu, else Activate(X, Y) sent
// Commands on standard input: "click LABEL", "activate X Y", "leftclick X Y".
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The text a panel shows for a dbusmenu label.
QString shown(const QString& label)
{
    QString text;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == QLatin1Char('_') && i + 1 < label.size())
            ++i;
        text += label[i];
    }
    return text;
}

struct Row {
    int id = 0;
    QString label;
    bool separator = false;
    bool enabled = true;
};

void readRows(const QDBusArgument& arg, QList<Row>& rows, bool top)
{
    Row row;
    QVariantMap props;
    arg.beginStructure();
    arg >> row.id >> props;
    if (!top) {
        row.separator = props.value(QStringLiteral("type")).toString() == QLatin1String("separator");
        row.label = shown(props.value(QStringLiteral("label")).toString());
        row.enabled = props.value(QStringLiteral("enabled"), true).toBool();
        if (props.value(QStringLiteral("visible"), true).toBool())
            rows << row;
    }
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        readRows(child.variant().value<QDBusArgument>(), rows, false);
    }
    arg.endArray();
    arg.endStructure();
}

}  // namespace

class Host : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    explicit Host(QString iconFolder) : iconFolder(std::move(iconFolder)) {}

    QStringList RegisteredStatusNotifierItems() const { return items; }
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

    bool start()
    {
        if (!bus().registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                      | QDBusConnection::ExportAllProperties))
            return false;
        if (!bus().registerService(watcherName))
            return false;
        return bus().registerService(QStringLiteral("org.kde.StatusNotifierHost-%1").arg(::getpid()));
    }

    void command(const QString& line)
    {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("click")) {
            for (const Row& row : rows) {
                if (!row.separator && row.label == rest) {
                    // As a panel does: the id from the layout it holds.
                    QDBusMessage event = QDBusMessage::createMethodCall(service, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                                        QStringLiteral("Event"));
                    event << row.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
                          << uint(QDateTime::currentSecsSinceEpoch());
                    bus().call(event, QDBus::NoBlock);
                    say(QStringLiteral("clicked %1 %2").arg(rest).arg(row.id));
                    return;
                }
            }
            say(QStringLiteral("missing ") + rest);
        } else if (verb == QLatin1String("leftclick")) {
            if (itemProperty(QStringLiteral("ItemIsMenu")).toBool()) {
                fetchLayout();
                say(QStringLiteral("leftclick menu"));
                return;
            }
            command(QStringLiteral("activate ") + rest);
            say(QStringLiteral("leftclick activated"));
        } else if (verb == QLatin1String("activate")) {
            QDBusMessage activate = QDBusMessage::createMethodCall(service, itemPath, QStringLiteral("org.kde.StatusNotifierItem"),
                                                                   QStringLiteral("Activate"));
            activate << rest.section(QLatin1Char(' '), 0, 0).toInt() << rest.section(QLatin1Char(' '), 1, 1).toInt();
            bus().call(activate, QDBus::NoBlock);
        }
    }

public slots:
    void RegisterStatusNotifierItem(const QString& serviceOrPath)
    {
        // Either a bus name (the item at the usual path) or a path on the
        // caller's own connection.
        if (serviceOrPath.startsWith(QLatin1Char('/'))) {
            service = message().service();
            itemPath = serviceOrPath;
        } else {
            service = serviceOrPath;
            itemPath = QStringLiteral("/StatusNotifierItem");
        }
        items << service + itemPath;
        emit StatusNotifierItemRegistered(service + itemPath);
        say(QStringLiteral("item %1 %2").arg(service, itemPath));
        // Look at it once the call has been answered, as a panel does.
        QMetaObject::invokeMethod(this, &Host::fetchItem, Qt::QueuedConnection);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private slots:
    void layoutUpdated(uint, int) { fetchLayout(); }

private:
    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }

    QVariant itemProperty(const QString& name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(service, itemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = bus().call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    void fetchItem()
    {
        const QDBusArgument pixmaps = itemProperty(QStringLiteral("IconPixmap")).value<QDBusArgument>();
        QStringList sizes;
        pixmaps.beginArray();
        while (!pixmaps.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray data;
            pixmaps.beginStructure();
            pixmaps >> width >> height >> data;
            pixmaps.endStructure();
            const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
            sizes << size;
            // ARGB32 in network byte order.
            QImage image(width, height, QImage::Format_ARGB32);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const auto* p = reinterpret_cast<const uchar*>(data.constData()) + 4 * (y * width + x);
                    if (data.size() >= 4 * (y * width + x + 1))
                        image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
                }
            }
            if (!iconFolder.isEmpty())
                image.save(QDir(iconFolder).filePath(QStringLiteral("icon-%1.png").arg(size)));
        }
        pixmaps.endArray();
        say(QStringLiteral("icon ") + sizes.join(QLatin1Char(' ')));
        say(QStringLiteral("itemismenu ")
            + (itemProperty(QStringLiteral("ItemIsMenu")).toBool() ? QStringLiteral("true") : QStringLiteral("false")));

        menuPath = itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        if (!bus().connect(service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("LayoutUpdated"),
                           this, SLOT(layoutUpdated(uint,int))))
            say(QStringLiteral("error cannot follow the layout: ") + bus().lastError().message());
        fetchLayout();
    }

    void fetchLayout()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(service, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                          QStringLiteral("GetLayout"));
        get << 0 << -1 << QStringList();
        const QDBusMessage reply = bus().call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return;
        const uint revision = reply.arguments().at(0).toUInt();
        QList<Row> fetched;
        readRows(reply.arguments().at(1).value<QDBusArgument>(), fetched, true);
        rows = fetched;
        QStringList shown;
        for (const Row& row : rows)
            shown << (row.separator ? QStringLiteral("-") : row.label + (row.enabled ? QString() : QStringLiteral(" (off)")));
        say(QStringLiteral("layout %1 %2").arg(revision).arg(shown.join(QLatin1Char('\t'))));
    }

    QString iconFolder;
    QStringList items;
    QString service;
    QString itemPath;
    QString menuPath;
    QList<Row> rows;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Host host(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    if (!host.start()) {
        std::fprintf(stderr, "sni_host: cannot register on the session bus\n");
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        static QByteArray pending;
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            host.command(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
    });
    say(QStringLiteral("ready"));
    return app.exec();
}

#include "main.moc"
