// The real program, started and stopped as a user's session would.
#include "app/DefaultFile.h"
#include "platform/storage/TextFile.h"
#include "tests/support/AppProcess.h"
#include "tests/support/TempHome.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSize>
#include <QTest>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>
#include <sqlite3.h>

using namespace testsupport;

static const QByteArray firstRunPrefs =
    "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=True\nAutoStart=True\nColourIcon=True\n"
    "Filter=0\nIdx=-1\nPrint=0\n";

namespace {

// The rows of a store in ID order, read with the SQLite library itself.
QStringList storedDescriptions(const QString& path)
{
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT Description FROM Jottle ORDER BY ID", -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

QStringList descriptionsIn(const QString& defaultFile)
{
    QStringList rows;
    auto in = platform::TextInputStream::Open(platform::FolderItem(defaultFile));
    DefaultFile::Read(*in, [&](const DefaultFile::Record& r) { rows << QString::fromUtf8(r.Description); });
    return rows;
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void firstStartWritesTheDefaultsOnce()
    {
        TempHome home;
        {
            AppProcess app(home);
            QVERIFY(app.start());
            QVERIFY2(waitFor([&] { return readFile(home.prefsFile()) == firstRunPrefs; }),
                     readFile(home.prefsFile()).constData());
            QVERIFY(app.terminate());
            QVERIFY(app.exitedNormally());
            QCOMPARE(app.exitCode(), 0);
        }

        // Quitting saved the window's frame over the first-run values.
        const QByteArray saved = readFile(home.prefsFile());
        QVERIFY(saved.startsWith("X=") && saved.contains("ShowOnStart=True\n") && saved.endsWith("Print=0\n"));
        const QDateTime written = QFileInfo(home.prefsFile()).lastModified();
        QThread::msleep(50);
        {
            AppProcess app(home);
            QVERIFY(app.start());
            QVERIFY(waitFor([] { return !Display::windowsTitled(QStringLiteral("Skeldrake")).isEmpty(); }));
            QThread::msleep(300);
            QCOMPARE(QFileInfo(home.prefsFile()).lastModified(), written);
            QVERIFY(app.terminate());
            QCOMPARE(app.exitCode(), 0);
        }
        QCOMPARE(readFile(home.prefsFile()), saved);
    }

    // The first start fills the store from the shipped data file, one row per
    // record in file order; later starts import nothing.
    void firstStartImportsTheShippedShortcuts()
    {
        TempHome home;
        const QStringList expected =
            descriptionsIn(QStringLiteral(SKELDRAKE_APP_DIR) + QStringLiteral("/Resources/Default"));
        QVERIFY(expected.size() >= 250);
        {
            AppProcess app(home);
            QVERIFY(app.start());
            QVERIFY(waitFor([&] { return QFileInfo::exists(home.databaseFile()); }));
            QVERIFY(app.terminate());
            QCOMPARE(app.exitCode(), 0);
        }
        QCOMPARE(storedDescriptions(home.databaseFile()), expected);
        const QByteArray imported = readFile(home.databaseFile());
        // A second import of the same data writes the same bytes: the file's
        // identity and time tell a store left alone from one made again.
        const auto identity = [&] {
            struct stat st {};
            ::stat(QFile::encodeName(home.databaseFile()).constData(), &st);
            return std::tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        };
        const auto before = identity();
        {
            AppProcess app(home);
            QVERIFY(app.start());
            // The store is opened before the tray icon and the window appear.
            QVERIFY(waitFor([] { return Display::trayHasIcon(QStringLiteral("Skeldrake")); }));
            QVERIFY(waitFor([] { return !Display::windowsTitled(QStringLiteral("Skeldrake")).isEmpty(); }));
            QVERIFY(app.terminate());
        }
        QCOMPARE(readFile(home.databaseFile()), imported);
        QVERIFY(identity() == before);
    }

    // Killed in the middle of a long import, the program imports again at
    // its next start instead of keeping a half-filled store.
    void interruptedImportIsRedone()
    {
        TempHome home;
        AppFolder folder;
        const int records = 300000;
        QByteArray data;
        data.reserve(records * 40);
        data += "[Dock\n";
        for (int i = 0; i < records; ++i)
            data += ">Shortcut " + QByteArray::number(i) + "\n:^A\n?\n";
        QVERIFY(writeFile(folder.resources() + QStringLiteral("/Default"), data));
        const QString importing = home.databaseFile() + QStringLiteral(".importing");
        {
            AppProcess app(home, folder.executable());
            QVERIFY(app.start());
            QVERIFY(waitFor([&] { return QFileInfo::exists(importing); }, 20000));
            app.sendSignal(SIGKILL);
            QVERIFY(app.waitForExit());
        }
        QVERIFY2(!QFileInfo::exists(home.databaseFile()), "the kill came too late to interrupt the import");
        {
            AppProcess app(home, folder.executable());
            QVERIFY(app.start());
            QVERIFY(waitFor([&] { return QFileInfo::exists(home.databaseFile()); }, 30000));
            QVERIFY(app.terminate());
        }
        const QStringList rows = storedDescriptions(home.databaseFile());
        QCOMPARE(rows.size(), records);
        QCOMPARE(rows.last(), QStringLiteral("Shortcut %1").arg(records - 1));
        QVERIFY(!QFileInfo::exists(importing));
    }

    // A user's first start: the main window titled "Skeldrake", the icon in
    // the tray, Control+Q to quit, and the window's frame kept for next time.
    void runsAsAUserSeesIt()
    {
        TempHome home;
        AppProcess app(home);
        QVERIFY(app.start());
        QVERIFY2(waitFor([] { return !Display::windowsTitled(QStringLiteral("Skeldrake")).isEmpty(); }), app.output());
        QVERIFY(waitFor([] { return Display::trayHasIcon(QStringLiteral("Skeldrake")); }));
        const QString window = Display::windowsTitled(QStringLiteral("Skeldrake")).first();
        QVERIFY(Display::typeInto(window, QStringLiteral("ctrl+q")));
        QVERIFY(app.waitForExit());
        QVERIFY(app.exitedNormally());
        QCOMPARE(app.exitCode(), 0);

        const QString prefs = QString::fromUtf8(readFile(home.prefsFile()));
        QVERIFY2(!prefs.contains(QStringLiteral("X=-1\n")) && !prefs.contains(QStringLiteral("Y=-1\n")), qPrintable(prefs));
        QVERIFY(prefs.contains(QStringLiteral("W=680\n")));
        QVERIFY(prefs.contains(QStringLiteral("H=450\n")));
        QVERIFY(prefs.contains(QStringLiteral("Idx=-1\n")));
        QVERIFY(prefs.contains(QStringLiteral("Filter=0\n")));
    }

    // On a desktop without a tray: the message, then quitting after OK (or
    // Escape, its one answer) with the user's settings as they were.
    void withoutATrayItSaysSoAndQuits_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Return") << QStringLiteral("Return");
        QTest::newRow("Escape") << QStringLiteral("Escape");
    }
    void withoutATrayItSaysSoAndQuits()
    {
        QFETCH(QString, key);
        // A display of our own, with no tray host on it.
        QProcess xvfb;
        xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp")});
        QVERIFY(xvfb.waitForStarted());
        QVERIFY(waitFor([&] { return xvfb.canReadLine(); }, 20000));
        const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed();
        // Back to the shared display however this test ends.
        struct Restore {
            QByteArray display = qgetenv("DISPLAY");
            QProcess& server;
            ~Restore()
            {
                qputenv("DISPLAY", display);
                server.terminate();
                server.waitForFinished();
            }
        } restore{.server = xvfb};
        qputenv("DISPLAY", display.toLatin1());

        TempHome home;
        const QByteArray settings = "X=40\nY=50\nW=610\nH=420\nShowOnStart=True\nAutoStart=False\n"
                                    "ColourIcon=True\nFilter=3\nIdx=5\nPrint=0\n";
        QVERIFY(writeFile(home.prefsFile(), settings));
        AppProcess app(home);
        QVERIFY(app.start());
        QStringList boxes;
        QVERIFY(waitFor([&] { return !(boxes = Display::windowsTitled(QStringLiteral("Skeldrake"))).isEmpty(); }, 20000));
        QProcess geometry;
        geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), boxes.first()});
        geometry.waitForFinished();
        QVERIFY(QString::fromUtf8(geometry.readAllStandardOutput()).contains(QStringLiteral("387x146")));
        QVERIFY(app.process.state() == QProcess::Running);  // waiting for OK
        QVERIFY(Display::typeInto(boxes.first(), key));
        QVERIFY(app.waitForExit());
        QCOMPARE(app.exitCode(), 0);
        // Start-up stopped before it had restored anything to save.
        QCOMPARE(readFile(home.prefsFile()), settings);
    }

    // An existing file is never completed with defaults, even when keys are
    // missing from it.
    void existingFileIsLeftAlone()
    {
        TempHome home;
        const QByteArray partial("W=700\nFilter=3\n");
        QVERIFY(writeFile(home.prefsFile(), partial));
        AppProcess app(home);
        QVERIFY(app.start());
        QVERIFY(waitFor([&] { return QFileInfo::exists(home.databaseFile()); }));
        QThread::msleep(1000);
        QCOMPARE(readFile(home.prefsFile()), partial);
        // Without "ShowOnStart" the window stays hidden; quitting still saves
        // the frame it was given.
        QVERIFY(Display::windowsTitled(QStringLiteral("Skeldrake")).isEmpty());
        QVERIFY(app.terminate());
        QCOMPARE(app.exitCode(), 0);
        const QByteArray saved = readFile(home.prefsFile());
        QVERIFY2(saved.startsWith("W=700\nFilter=3\nX=") && saved.contains("\nH=300\n"), saved.constData());
    }

    // What the program keeps is the user's alone: its folders 0700, its
    // files 0600, whether it makes them or finds them left open by an earlier
    // version. What is not its own stays as it is: the XDG folders, the
    // shared autostart folder, and a shared folder its data folder links to.
    void filesAreTheUsersAlone_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("a first start") << "nothing";
        QTest::newRow("files left open by an earlier version") << "open";
        QTest::newRow("the data folder a link to a shared folder") << "link";
    }
    void filesAreTheUsersAlone()
    {
        QFETCH(QString, before);
        TempHome home;
        const QString data = home.dataHome() + QStringLiteral("/Brackenfold");
        const QString config = home.configHome() + QStringLiteral("/Brackenfold");
        const QString autostart = home.configHome() + QStringLiteral("/autostart");
        const QString entry = autostart + QStringLiteral("/skeldrake.desktop");
        const QString shared = home.home() + QStringLiteral("/shared");
        // The common case: the XDG folders are there, open for reading.
        for (const QString& folder : {home.dataHome(), home.configHome()}) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(setFileMode(folder, 0755));
        }
        if (before != QLatin1String("nothing")) {
            QVERIFY(writeFile(home.prefsFile(), firstRunPrefs));
            QVERIFY(writeFile(entry, "[Desktop Entry]\nType=Application\nName=Skeldrake\nExec=/bin/true\n"));
            if (before == QLatin1String("link")) {
                QVERIFY(QDir().mkpath(shared));
                QVERIFY(QFile::link(shared, data));
            }
            sqlite3* db = nullptr;
            QVERIFY(QDir().mkpath(data));
            QCOMPARE(sqlite3_open(QFile::encodeName(home.databaseFile()).constData(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db,
                                  "create table Jottle (Description varchar, Shortcut varchar, Category varchar, "
                                  "MenuBar boolean, Favourite boolean, Notes varchar, ID integer NOT NULL PRIMARY KEY);"
                                  "insert into Jottle values ('Kept', '^K', 'Personal', 0, 0, '', 1)",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
            for (const QString& folder : {before == QLatin1String("link") ? shared : data, config, autostart})
                QVERIFY(setFileMode(folder, 0755));
            for (const QString& file : {home.databaseFile(), home.prefsFile(), entry})
                QVERIFY(setFileMode(file, 0644));
        }

        AppProcess app(home);
        QVERIFY(app.start());
        QVERIFY2(waitFor([] { return !Display::windowsTitled(QStringLiteral("Skeldrake")).isEmpty(); }),
                 app.output().constData());
        QVERIFY(app.terminate());
        QCOMPARE(app.exitCode(), 0);

        QCOMPARE(fileMode(home.dataHome()), 0755);
        QCOMPARE(fileMode(home.configHome()), 0755);
        QCOMPARE(fileMode(config), 0700);
        if (before != QLatin1String("link"))
            QCOMPARE(fileMode(data), 0700);
        else {
            QVERIFY(QFileInfo(data).isSymLink());
            QCOMPARE(fileMode(shared), 0755);
        }
        QCOMPARE(fileMode(home.databaseFile()), 0600);
        QCOMPARE(fileMode(home.prefsFile()), 0600);
        QCOMPARE(fileMode(data + QStringLiteral("/Skeldrake.lock")), 0600);
        if (before != QLatin1String("nothing")) {
            QCOMPARE(fileMode(entry), 0600);
            QCOMPARE(fileMode(autostart), 0755);
            QCOMPARE(storedDescriptions(home.databaseFile()), QStringList{QStringLiteral("Kept")});
        }
    }

    // A file-size limit (ulimit -f) fails the first-run import's writes: the
    // program says so and waits for OK, instead of being ended by the
    // signal, and then quits as after any failed import.
    void fileSizeLimitFailsTheImportOnly()
    {
        TempHome home;
        AppProcess app(home);
        app.process.setChildProcessModifier([] {
            const rlimit small{8192, 8192};
            ::setrlimit(RLIMIT_FSIZE, &small);
        });
        QVERIFY(app.start());
        QStringList boxes;
        QVERIFY2(waitFor([&] {
                     return !(boxes = Display::windowsTitled(QStringLiteral("Skeldrake"))).isEmpty()
                         || app.process.state() == QProcess::NotRunning;
                 }),
                 "no message");
        QVERIFY2(app.process.state() == QProcess::Running, "ended before a word");
        QThread::msleep(300);
        QVERIFY2(app.process.state() == QProcess::Running, app.output().constData());
        QProcess geometry;
        geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), boxes.first()});
        geometry.waitForFinished();
        QVERIFY(QString::fromUtf8(geometry.readAllStandardOutput()).contains(QStringLiteral("387x146")));
        QVERIFY(Display::typeInto(boxes.first(), QStringLiteral("Return")));
        QVERIFY(app.waitForExit());
        QVERIFY(app.exitedNormally());
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(home.databaseFile()));
    }

    // The same limit on Save in Add: the database error report, and the
    // dialog stays with what was typed, so that Save, once the limit is
    // raised, stores it.
    void fileSizeLimitKeepsTheTypedShortcut()
    {
        TempHome home;
        QVERIFY(writeFile(home.prefsFile(), firstRunPrefs));
        {
            AppProcess first(home);
            QVERIFY(first.start());
            QVERIFY(waitFor([] { return !Display::windowsTitled(QStringLiteral("Skeldrake")).isEmpty(); }));
            QVERIFY(first.terminate());
        }
        QVERIFY(QFileInfo(home.databaseFile()).size() > 16384);

        AppProcess app(home);
        // Only the soft limit: the test raises it again from outside.
        app.process.setChildProcessModifier([] {
            const rlimit small{8192, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &small);
        });
        QVERIFY(app.start());
        QStringList windows;
        const auto shown = [&](qsizetype count) {
            return waitFor([&] { return (windows = Display::windowsTitled(QStringLiteral("Skeldrake"))).size() == count; });
        };
        const auto size = [](const QString& window) {
            QProcess geometry;
            geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window});
            geometry.waitForFinished();
            const QString text = QString::fromUtf8(geometry.readAllStandardOutput());
            const QString value = text.section(QStringLiteral("Geometry: "), 1).trimmed();
            return QSize(value.section(QLatin1Char('x'), 0, 0).toInt(), value.section(QLatin1Char('x'), 1).toInt());
        };
        const auto xdotool = [](const QStringList& arguments) {
            QProcess tool;
            tool.start(QStringLiteral("xdotool"), arguments);
            return tool.waitForFinished(10000) && tool.exitCode() == 0;
        };
        // Clicks a button by its place from the window's bottom-left or
        // bottom-right corner.
        const auto click = [&](const QString& window, int x, int fromBottom) {
            const QSize frame = size(window);
            return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                            QString::number(x < 0 ? frame.width() + x : x),
                            QString::number(frame.height() - fromBottom), QStringLiteral("click"), QStringLiteral("1")});
        };
        QVERIFY2(shown(1), app.output().constData());
        const QString main = windows.first();
        QVERIFY(click(main, 60, 31));  // Add
        QVERIFY(shown(2));
        const QString add = windows.value(windows.indexOf(main) == 0 ? 1 : 0);
        QCOMPARE(size(add), QSize(482, 284));
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--window"), add, QStringLiteral("Zoom out in my_editor")}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--window"), add, QStringLiteral("Tab")}));
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--window"), add, QStringLiteral("Ctrl+_")}));
        QVERIFY(click(add, -152, 30));  // Save
        QVERIFY2(shown(3), app.process.state() == QProcess::Running ? "no report" : "ended on Save");
        QVERIFY(app.process.state() == QProcess::Running);
        QString report;
        for (const QString& window : windows) {
            if (window != main && window != add)
                report = window;
        }
        QCOMPARE(size(report), QSize(387, 146));
        QVERIFY(Display::typeInto(report, QStringLiteral("Return")));
        QVERIFY(shown(2));
        QCOMPARE(storedDescriptions(home.databaseFile()).count(QStringLiteral("Zoom out in my_editor")), 0);

        QProcess raise;
        raise.start(QStringLiteral("prlimit"), {QStringLiteral("--pid"), QString::number(app.pid()),
                                                QStringLiteral("--fsize=unlimited:unlimited")});
        QVERIFY(raise.waitForFinished() && raise.exitCode() == 0);
        QVERIFY(click(add, -152, 30));  // Save again
        QVERIFY2(shown(1), app.output().constData());
        QVERIFY(storedDescriptions(home.databaseFile()).contains(QStringLiteral("Zoom out in my_editor")));
        QVERIFY(app.terminate());
        QCOMPARE(app.exitCode(), 0);
    }

    void interruptQuitsCleanly()
    {
        TempHome home;
        AppProcess app(home);
        QVERIFY(app.start());
        QVERIFY(waitFor([&] { return QFileInfo::exists(home.prefsFile()); }));
        app.sendSignal(SIGINT);
        QVERIFY(app.waitForExit());
        QVERIFY(app.exitedNormally());
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
