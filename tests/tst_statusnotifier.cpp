// The tray on panels that host icons over D-Bus (StatusNotifierItem with a
// dbusmenu menu), through the real program and a light host that behaves as
// those panels do. Each test has its own display without an XEmbed tray and
// its own session bus.
#include "tests/support/AppProcess.h"
#include "tests/support/Compositor.h"
#include "tests/support/OtherConnection.h"
#include "tests/support/TempHome.h"
#include "tests/support/TrayHost.h"
#include "tests/support/WindowManager.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

using namespace testsupport;

namespace {

const QByteArray shortcuts = "[Dock\n>Alpha\n:^A\n^True\n?\n[Mail\n>Beta\n:^B\n^False\n?\n";

QByteArray prefs(bool showOnStart, bool colour = true)
{
    return QByteArray("X=-1\nY=-1\nW=680\nH=450\nShowOnStart=") + (showOnStart ? "True" : "False")
        + "\nAutoStart=False\nColourIcon=" + (colour ? "True" : "False") + "\nFilter=0\nIdx=-1\nPrint=0\n";
}

// The contrast of two colours as people see it: from 1 (the same) to 21
// (black on white); 3 is the least for a shape to read.
double contrast(QRgb a, QRgb b)
{
    auto luminance = [](QRgb c) {
        auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Whether the round icon's edge stands out from a panel of one colour all
// the way round: in each of 16 sectors of the circle, a pixel of the outer
// two pixels' band, drawn over the panel, contrasts with it at least 3 to 1.
bool outlineShows(const QImage& picture, QRgb panel)
{
    const QImage icon = picture.convertToFormat(QImage::Format_ARGB32);
    const double centre = icon.width() / 2.0;
    std::array<double, 16> best;
    best.fill(1);
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const double dx = x + 0.5 - centre;
            const double dy = y + 0.5 - centre;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r < centre - 2 || r >= centre)
                continue;
            const QRgb p = icon.pixel(x, y);
            const int a = qAlpha(p);
            auto over = [&](int top, int bottom) { return (top * a + bottom * (255 - a)) / 255; };
            const QRgb drawn = qRgb(over(qRed(p), qRed(panel)), over(qGreen(p), qGreen(panel)), over(qBlue(p), qBlue(panel)));
            const auto sector = std::size_t((std::atan2(dy, dx) + M_PI) / (2 * M_PI) * 16) % 16;
            best[sector] = std::max(best[sector], contrast(drawn, panel));
        }
    }
    return std::all_of(best.begin(), best.end(), [](double c) { return c >= 3; });
}

}  // namespace

class StatusNotifierTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<SessionBus> bus;
    std::unique_ptr<TempHome> home;
    std::unique_ptr<AppFolder> folder;
    std::unique_ptr<StatusNotifierHost> host;
    std::unique_ptr<AppProcess> app;
    std::unique_ptr<QTemporaryDir> panelHome;
    std::unique_ptr<QProcess> panel;

    QProcessEnvironment environment() const { return bus->environment(wm->environment()); }

    bool startApp(const QByteArray& settings)
    {
        if (!writeFile(home->prefsFile(), settings))
            return false;
        app = std::make_unique<AppProcess>(*home, folder->executable());
        app->process.setProcessEnvironment(bus->environment(wm->environment(home->environment())));
        return app->start();
    }

    bool startHost()
    {
        host = std::make_unique<StatusNotifierHost>();
        return host->start(environment());
    }

    QStringList visibleWindows(const QString& title) const
    {
        return wm->run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A window's size as the X server has it.
    QSize windowSize(const QString& id) const
    {
        const QString geometry = wm->run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id})
                                     .section(QStringLiteral("Geometry: "), 1).section(QLatin1Char('\n'), 0, 0);
        return {geometry.section(QLatin1Char('x'), 0, 0).toInt(), geometry.section(QLatin1Char('x'), 1, 1).toInt()};
    }

    // The screen rectangle of the first viewable window that xwininfo
    // finds under `args`; empty when none.
    QRect windowRect(const QStringList& args) const
    {
        const QString info = wm->run(QStringLiteral("xwininfo"), args);
        if (!info.contains(QStringLiteral("IsViewable")))
            return {};
        const auto field = [&](const QString& name) {
            return info.section(name + QLatin1Char(':'), 1).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
        };
        return {field(QStringLiteral("Absolute upper-left X")), field(QStringLiteral("Absolute upper-left Y")),
                field(QStringLiteral("Width")), field(QStringLiteral("Height"))};
    }

    // A method call on the test's bus: its reply's arguments, or none.
    QVariantList call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const
    {
        QDBusConnection connection = QDBusConnection::connectToBus(bus->address(), QStringLiteral("test"));
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = connection.call(message, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QVariantList();
    }
    QVariant property(const QString& service, const QString& path, const QString& interface, const QString& name) const
    {
        const QVariantList reply = call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, name});
        return reply.isEmpty() ? QVariant() : reply.first().value<QDBusVariant>().variant();
    }

    // A real panel with only its status-notifier plugin, at the top of the
    // screen, configured in a home of its own; true once it hosts icons.
    bool startPanel()
    {
        panelHome = std::make_unique<QTemporaryDir>();
        if (!writeFile(panelHome->path() + QStringLiteral("/.config/lxqt/panel.conf"),
                       "panels=panel1\n\n[panel1]\nplugins=statusnotifier\nposition=Top\npanelSize=32\niconSize=22\n"
                       "alignment=1\nwidth=100\nwidthPercent=true\ndesktop=0\n\n[statusnotifier]\nalignment=Right\n"
                       "type=statusnotifier\n"))
            return false;
        QProcessEnvironment panelEnvironment = environment();
        panelEnvironment.insert(QStringLiteral("HOME"), panelHome->path());
        panelEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), panelHome->path() + QStringLiteral("/.config"));
        panelEnvironment.insert(QStringLiteral("XDG_CACHE_HOME"), panelHome->path() + QStringLiteral("/.cache"));
        panel = std::make_unique<QProcess>();
        panel->setProcessEnvironment(panelEnvironment);
        panel->setStandardOutputFile(QProcess::nullDevice());
        panel->setStandardErrorFile(QProcess::nullDevice());
        panel->start(QStringLiteral("lxqt-panel"), {});
        if (!panel->waitForStarted())
            return false;
        const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
        return waitFor([&] {
            return property(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher,
                            QStringLiteral("IsStatusNotifierHostRegistered")).toBool();
        }, 20000);
    }

    // Whether a window of `className` that no window manager frames (a
    // menu) is open.
    bool popupOpen(const QString& className) const { return popupRect(className).isValid(); }
    QRect popupRect(const QString& className) const
    {
        const QString named = QStringLiteral("(\"%1\" \"%1\")").arg(className);
        const QStringList lines = wm->run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")})
                                      .split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (!line.contains(named))
                continue;
            const QRect shown = windowRect({QStringLiteral("-id"), line.trimmed().section(QLatin1Char(' '), 0, 0)});
            if (shown.isValid())
                return shown;
        }
        return {};
    }

private slots:
    void init()
    {
        wm = std::make_unique<WindowManager>();
        QVERIFY2(wm->start(false), qPrintable(wm->error()));
        bus = std::make_unique<SessionBus>();
        QVERIFY(bus->start());
        home = std::make_unique<TempHome>();
        folder = std::make_unique<AppFolder>();
        QVERIFY(writeFile(folder->resources() + QStringLiteral("/Default"), shortcuts));
    }

    void cleanup()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("test"));
        if (app)
            app->terminate();
        app.reset();
        if (panel) {
            panel->terminate();
            if (!panel->waitForFinished(3000))
                panel->kill();
            panel->waitForFinished(3000);
        }
        panel.reset();
        panelHome.reset();
        host.reset();
        folder.reset();
        home.reset();
        bus.reset();
        wm.reset();
    }

    // The panel is told of a new layout when the menu's rows change, and
    // only then: typing a search and ticking F refill the list but leave the
    // menu as it was. After a change the commands the panel sends reach the
    // program through the rows it fetched.
    void panelIsToldOnlyWhenTheMenuChanges_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::newRow("Quit") << QStringLiteral("Quit");
        QTest::newRow("Show Skeldrake") << QStringLiteral("Show Skeldrake");
    }
    void panelIsToldOnlyWhenTheMenuChanges()
    {
        QFETCH(QString, choice);

        QVERIFY(startHost());
        QVERIFY(startApp(prefs(true)));
        const QStringList first = {QStringLiteral("Show Skeldrake"), QStringLiteral("Quit"), QStringLiteral("-"),
                                   QStringLiteral("Alpha = ^A (off)")};
        QVERIFY2(waitFor([&] { return host->layout() == first; }, 20000), qPrintable(host->output() + app->output()));
        QStringList windows;
        QVERIFY(waitFor([&] { return (windows = visibleWindows(QStringLiteral("Skeldrake"))).size() == 1; }, 20000));
        const QString window = windows.first();
        const int fetched = host->layoutsFetched();
        const auto click = [&](int x, int y) {
            wm->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                                QString::number(x), QString::number(y), QStringLiteral("click"),
                                                QStringLiteral("1")});
        };

        // A search typed into the main window refills the list at each key;
        // the field is below the menu bar, at the window's top right. "et"
        // leaves Beta, which Shift+Space then makes a favourite.
        click(500, 40);
        wm->run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("et")});
        OtherConnection store(home->databaseFile());
        const QString favourite = QStringLiteral("SELECT Favourite FROM Jottle WHERE Description = 'Beta'");
        QCOMPARE(store.value(favourite), QStringLiteral("0"));
        QVERIFY(waitFor([&] {
            click(100, 100);
            wm->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift+space")});
            return waitFor([&] { return store.value(favourite) == QLatin1String("1"); }, 2000);
        }));

        // A real change: the next refill rebuilds the menu and says so once.
        store.rows(QStringLiteral("UPDATE Jottle SET MenuBar = 1 WHERE Description = 'Beta'"));
        click(500, 40);
        wm->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("BackSpace")});
        const QStringList expected = first + QStringList{QStringLiteral("Beta = ^B (off)")};
        QVERIFY2(waitFor([&] { return host->layout() == expected; }), qPrintable(host->output()));
        QCOMPARE(host->layoutsFetched(), fetched + 1);

        if (choice == QLatin1String("Quit")) {
            QVERIFY(host->click(choice));
            QVERIFY2(app->waitForExit(10000), "the program is still running");
            QVERIFY(app->exitedNormally());
            QCOMPARE(app->exitCode(), 0);
        } else {
            // Typed, not sent to the window: keys sent to it stay down in the
            // server and keep hiding it (see tst_instance).
            wm->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+w")});
            QVERIFY(waitFor([&] { return visibleWindows(QStringLiteral("Skeldrake")).isEmpty(); }));
            QVERIFY(host->click(choice));
            QVERIFY(waitFor([&] { return visibleWindows(QStringLiteral("Skeldrake")).size() == 1; }));
        }
        // Nothing announced that did not change.
        QCOMPARE(host->layoutsFetched(), fetched + 1);
    }

    // A panel shows every line exactly as the menu Qt draws does: "_" and
    // "&" are text, not access keys.
    void labelsReachThePanelAsWritten()
    {
        QVERIFY(writeFile(folder->resources() + QStringLiteral("/Default"),
                          "[Dock\n>Zoom out in my_editor\n:Ctrl+_\n^True\n?\n"
                          "[Mail\n>Copy & paste_special\n:^V\n^True\n?\n"
                          "[Mail\n>Tom && Jerry __ &_\n:&\n^True\n?\n"));
        QVERIFY(startHost());
        QVERIFY(startApp(prefs(false)));
        QVERIFY2(waitFor([&] { return host->layout().size() == 6; }, 20000), qPrintable(host->output() + app->output()));
        const QStringList rows = host->layout();
        for (const char* line : {"Zoom out in my_editor = Ctrl+_ (off)", "Copy & paste_special = ^V (off)",
                                 "Tom && Jerry __ &_ = & (off)"})
            QVERIFY2(rows.contains(QString::fromUtf8(line)), qPrintable(rows.join(QLatin1Char('|'))));
        QVERIFY(host->click(QStringLiteral("Quit")));
        QVERIFY(app->waitForExit());
        QCOMPARE(app->exitCode(), 0);
    }

    // A tray that comes while the no-tray message is up takes the icon: the
    // message goes by itself and the program goes on as if the tray had been
    // there from the start (here the main window shows, as the preferences
    // say, and the icon's menu works).
    void trayArrivingDuringTheMessage_data()
    {
        QTest::addColumn<bool>("statusNotifier");
        QTest::newRow("XEmbed") << false;
        QTest::newRow("StatusNotifierItem") << true;
    }
    void trayArrivingDuringTheMessage()
    {
        QFETCH(bool, statusNotifier);
        QVERIFY(startApp(prefs(true)));
        QString message;
        QVERIFY2(waitFor([&] {
                     const QStringList shown = visibleWindows(QStringLiteral("Skeldrake"));
                     message = shown.value(0);
                     return shown.size() == 1 && windowSize(message) == QSize(387, 146);
                 }, 30000),
                 app->output().constData());

        if (statusNotifier)
            QVERIFY(startHost());
        else
            QVERIFY2(wm->startTray(), qPrintable(wm->error()));
        QVERIFY2(waitFor([&] {
                     const QStringList shown = visibleWindows(QStringLiteral("Skeldrake"));
                     return shown.size() == 1 && !shown.contains(message) && windowSize(shown.first()).width() >= 600;
                 }, 20000),
                 app->output().constData());
        QVERIFY(app->process.state() == QProcess::Running);

        if (statusNotifier) {
            QVERIFY(waitFor([&] { return !host->layout().isEmpty(); }));
            QVERIFY(host->click(QStringLiteral("Quit")));
        } else {
            // The icon at the right end of trayer's panel, its menu's second row.
            bool open = false;
            for (int attempt = 0; attempt < 5 && !open; ++attempt) {
                wm->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1270"), QStringLiteral("11"),
                                                    QStringLiteral("click"), QStringLiteral("1")});
                open = waitFor([&] { return popupOpen(QStringLiteral("Skeldrake")); }, 3000);
            }
            QVERIFY(open);
            wm->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("500")});
            wm->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                                                QStringLiteral("Return")});
        }
        QVERIFY2(app->waitForExit(), "the program is still running");
        QCOMPARE(app->exitCode(), 0);
    }

    // The menu a left click on the icon opens stays clear of the panel the
    // icon sits in, on whichever edge, and on the screen.
    void leftClickMenuClearOfThePanel_data()
    {
        QTest::addColumn<QString>("edge");
        for (const char* edge : {"bottom", "top", "left", "right"})
            QTest::newRow(edge) << QString::fromLatin1(edge);
    }
    void leftClickMenuClearOfThePanel()
    {
        QFETCH(QString, edge);
        QVERIFY2(wm->startTray({QStringLiteral("--edge"), edge}), qPrintable(wm->error()));
        QVERIFY(startApp(prefs(false)));
        // The panel grows round the icon once it holds it.
        QRect panel;
        QVERIFY(waitFor([&] {
            panel = windowRect({QStringLiteral("-name"), QStringLiteral("panel")});
            return panel.width() >= 20 && panel.height() >= 20;
        }));
        QRect menu;
        for (int attempt = 0; attempt < 5 && !menu.isValid(); ++attempt) {
            wm->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(panel.center().x()),
                                                QString::number(panel.center().y()), QStringLiteral("click"),
                                                QStringLiteral("1")});
            waitFor([&] { return (menu = popupRect(QStringLiteral("Skeldrake"))).isValid(); }, 3000);
        }
        QVERIFY2(menu.isValid(), app->output().constData());
        QVERIFY2(!menu.intersects(panel) && QRect(0, 0, 1280, 800).contains(menu),
                 qPrintable(QStringLiteral("menu %1,%2 %3x%4, panel %5,%6 %7x%8")
                                .arg(menu.x()).arg(menu.y()).arg(menu.width()).arg(menu.height())
                                .arg(panel.x()).arg(panel.y()).arg(panel.width()).arg(panel.height())));
    }

    // A left click on a panel that reads ItemIsMenu (waybar): in a Wayland
    // session the panel shows the menu from the layout and no window of ours
    // opens, even for a host that sends Activate all the same, whether the
    // program draws on Wayland or through X; in an X11 session the program
    // opens its own menu at the icon.
    void leftClickOnWaylandLeavesNoMenuAway_data()
    {
        QTest::addColumn<bool>("waylandSession");
        QTest::addColumn<bool>("waylandClient");
        QTest::newRow("Wayland") << true << true;
        QTest::newRow("X client in a Wayland session") << true << false;
        QTest::newRow("X11") << false << false;
    }
    void leftClickOnWaylandLeavesNoMenuAway()
    {
        QFETCH(bool, waylandSession);
        QFETCH(bool, waylandClient);
        WaylandCompositor compositor;
        if (waylandClient)
            QVERIFY2(compositor.start(), qPrintable(compositor.error()));
        QVERIFY(startHost());
        QVERIFY(writeFile(home->prefsFile(), prefs(false)));
        app = std::make_unique<AppProcess>(*home, folder->executable());
        QProcessEnvironment environment = waylandClient ? compositor.environment(home->environment())
                                                        : wm->environment(home->environment());
        if (waylandSession && !waylandClient)
            environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        app->process.setProcessEnvironment(bus->environment(environment));
        QVERIFY(app->start());
        const QStringList first = {QStringLiteral("Show Skeldrake"), QStringLiteral("Quit"), QStringLiteral("-"),
                                   QStringLiteral("Alpha = ^A (off)")};
        QVERIFY2(waitFor([&] { return host->layout() == first; }, 20000), qPrintable(host->output() + app->output()));

        QCOMPARE(host->itemIsMenu(), waylandSession ? QStringLiteral("true") : QStringLiteral("false"));
        const int fetched = host->layoutsFetched();
        QCOMPARE(host->leftClick(1270, 10), waylandSession ? QStringLiteral("menu") : QStringLiteral("activated"));
        const auto menuShown = [&] {
            return waylandClient ? !compositor.blank() : popupOpen(QStringLiteral("Skeldrake"));
        };
        if (waylandSession) {
            QCOMPARE(host->layoutsFetched(), fetched + 1);
            QCOMPARE(host->layout(), first);
            host->activate(1270, 10);
            host->activate(1270, 10);
            // Nothing to wait for but the time a window would take to show.
            QVERIFY(!waitFor(menuShown, 4000));
        } else {
            QVERIFY(waitFor(menuShown, 10000));
        }
        QVERIFY(host->click(QStringLiteral("Quit")));
        QVERIFY2(app->waitForExit(), "the program is still running");
        QVERIFY2(app->exitCode() == 0, app->output().constData());
    }

    // A panel that comes up while the program waits for one gets the icon;
    // the program says nothing and works from it.
    void hostStartingLaterGetsTheItem()
    {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(startApp(prefs(false)));
        // Start-up has reached the tray: the store is open.
        QVERIFY(waitFor([&] { return QFileInfo::exists(home->databaseFile()); }, 20000));
        QVERIFY(waitFor([&] { return clock.elapsed() >= 2000; }));
        QVERIFY2(app->process.state() == QProcess::Running, app->output().constData());
        QVERIFY(startHost());

        QVERIFY2(waitFor([&] { return host->hasItem() && !host->layout().isEmpty(); }, 20000),
                 qPrintable(host->output() + app->output()));
        QVERIFY(visibleWindows(QStringLiteral("Skeldrake")).isEmpty());  // no message
        QVERIFY(app->process.state() == QProcess::Running);
        QVERIFY(host->click(QStringLiteral("Quit")));
        QVERIFY(app->waitForExit());
        QCOMPARE(app->exitCode(), 0);
    }

    // The panel gets every size of the icon, each the picture of its own
    // size masked to its circle, not one size scaled. The black-and-white
    // one keeps its round shape on a dark panel as on a light one.
    void iconComesInEverySize_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::newRow("colour") << true;
        QTest::newRow("black and white") << false;
    }
    void iconComesInEverySize()
    {
        QFETCH(bool, colour);
        QVERIFY(startHost());
        QVERIFY(startApp(prefs(false, colour)));
        QVERIFY2(waitFor([&] { return !host->iconSizes().isEmpty(); }, 20000), qPrintable(host->output() + app->output()));
        const QStringList sizes = host->iconSizes();
        for (int size : {16, 20, 22, 24, 32, 48}) {
            const QString name = QStringLiteral("%1x%1").arg(size);
            QVERIFY2(sizes.contains(name), qPrintable(sizes.join(QLatin1Char(' '))));
            const QImage icon(host->iconFolder() + QStringLiteral("/icon-%1.png").arg(name));
            const QString file = QStringLiteral("/App%1%2.png").arg(size).arg(colour ? "" : "bw");
            const QImage picture = QImage(folder->resources() + file).convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(icon.size(), QSize(size, size));
            QCOMPARE(picture.size(), QSize(size, size));
            // Inside the circle the picture itself; the corners see-through.
            const double centre = size / 2.0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const double dx = x + 0.5 - centre;
                    const double dy = y + 0.5 - centre;
                    const double r = std::sqrt(dx * dx + dy * dy);
                    if (r < centre - 1.5 && qAlpha(picture.pixel(x, y)) == 255)
                        QVERIFY2(icon.pixel(x, y) == picture.pixel(x, y), qPrintable(QStringLiteral("%1 at %2,%3").arg(name).arg(x).arg(y)));
                    if (r > centre + 0.8)
                        QCOMPARE(qAlpha(icon.pixel(x, y)), 0);
                }
            }
            if (!colour) {
                for (QRgb panel : {qRgb(0, 0, 0), qRgb(0x30, 0x30, 0x30), qRgb(0xd8, 0xd8, 0xd8), qRgb(255, 255, 255)}) {
                    const QString where = QStringLiteral("%1 on #%2").arg(name).arg(panel & 0xffffff, 6, 16, QLatin1Char('0'));
                    QVERIFY2(outlineShows(icon, panel), qPrintable(where));
                }
            }
        }
    }

    void realPanelMenuQuitsAfterARefill();
    void realPanelDoubleClickLeavesTheMenuOpen();
};

void StatusNotifierTest::realPanelMenuQuitsAfterARefill()
{
    QVERIFY(startPanel());
    QVERIFY(startApp(prefs(true)));
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QString item;
    QVERIFY2(waitFor([&] {
                 const QStringList items = property(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher,
                                                    QStringLiteral("RegisteredStatusNotifierItems")).toStringList();
                 item = items.value(0).section(QLatin1Char('/'), 0, 0);
                 return !item.isEmpty();
             }, 20000),
             app->output().constData());
    const QString menuPath = property(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                                      QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    // The ids of the menu's rows as the item serves them now.
    const auto rowIds = [&] {
        QList<int> ids;
        const QVariantList reply = call(item, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                        QStringLiteral("GetLayout"), {0, 1, QStringList()});
        if (reply.size() < 2)
            return ids;
        const QDBusArgument top = reply[1].value<QDBusArgument>();
        int id = 0;
        QVariantMap properties;
        top.beginStructure();
        top >> id >> properties;
        top.beginArray();
        while (!top.atEnd()) {
            QDBusVariant child;
            top >> child;
            const QDBusArgument row = child.variant().value<QDBusArgument>();
            row.beginStructure();
            row >> id;
            row.endStructure();
            ids << id;
        }
        top.endArray();
        top.endStructure();
        return ids;
    };
    QStringList windows;
    QVERIFY(waitFor([&] { return (windows = visibleWindows(QStringLiteral("Skeldrake"))).size() == 1; }, 20000));

    // A search typed into the main window refills the menu, with the row
    // flagged meanwhile.
    const QList<int> before = rowIds();
    QVERIFY(!before.isEmpty());
    OtherConnection(home->databaseFile()).rows(QStringLiteral("UPDATE Jottle SET MenuBar = 1 WHERE Description = 'Beta'"));
    wm->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), windows.first(),
                                        QStringLiteral("500"), QStringLiteral("40"), QStringLiteral("click"),
                                        QStringLiteral("1")});
    wm->run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("et")});
    // The refill runs in one go: once the item serves new rows, whatever
    // it announces of them has been sent.
    QVERIFY(waitFor([&] {
        const QList<int> now = rowIds();
        return !now.isEmpty() && now != before;
    }));

    // The panel's menu of the icon at the right end of the panel: its
    // second row, "Quit".
    bool open = false;
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
        wm->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1268"), QStringLiteral("16"),
                                            QStringLiteral("click"), QStringLiteral("3")});
        open = waitFor([&] { return popupOpen(QStringLiteral("lxqt-panel")); }, 3000);
    }
    QVERIFY(open);
    wm->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                                        QStringLiteral("Return")});
    QVERIFY2(app->waitForExit(), "the program is still running");
    QCOMPARE(app->exitCode(), 0);
}

// A double click on the icon the panel draws shows the menu, as a single
// click does: its second click, which lands on the open menu, does not
// close it.
void StatusNotifierTest::realPanelDoubleClickLeavesTheMenuOpen()
{
    QVERIFY(startPanel());
    QVERIFY(startApp(prefs(false)));
    bool open = false;
    for (int attempt = 0; attempt < 5 && !open; ++attempt) {
        wm->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1268"), QStringLiteral("16"),
                                            QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                            QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
        open = waitFor([&] { return popupOpen(QStringLiteral("Skeldrake")); }, 3000);
    }
    QVERIFY2(open, app->output().constData());
    // With the pointer off it, its second item, "Quit", from the keyboard.
    wm->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("500")});
    wm->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                                        QStringLiteral("Return")});
    QVERIFY2(app->waitForExit(), "the program is still running");
    QCOMPARE(app->exitCode(), 0);
}

QTEST_GUILESS_MAIN(StatusNotifierTest)
#include "tst_statusnotifier.moc"
