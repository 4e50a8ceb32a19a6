// Measures the program's heavy paths against the floor of the same work done
// by raw SQLite in the same process, and prints times and ratios.
#include "app/App.h"
#include "app/Globals.h"
#include "app/SupPrefs.h"
#include "platform/desktop/StatusItem.h"
#include "platform/storage/Database.h"
#include "tests/support/AppProcess.h"
#include "tests/support/TempHome.h"
#include "windows/MainWindow.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QEventLoop>
#include <functional>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <sqlite3.h>

namespace {

struct Generated {
    QByteArray file;  // the data file
    struct Row {
        QByteArray description, shortcut, category, notes;
        bool menu, favourite;
    };
    QList<Row> rows;
};

const char* const categories[] = {"Dock", "Finder", "Safari", "Mail", "Spaces", "Windows", "Working with text"};

Generated generate(int count)
{
    Generated g;
    QRandomGenerator random(42);
    for (int i = 0; i < count; ++i) {
        Generated::Row r;
        r.description = "Shortcut number " + QByteArray::number(i) + " does something useful";
        // About as many descriptions as in the shipped data hold letters
        // beyond ASCII.
        if (i % 10 == 5)
            r.description += " in Exposé";
        r.shortcut = QByteArray("⌘⇧") + char('A' + i % 26);
        r.category = categories[i % 7];
        r.menu = i % 100 == 0;
        r.favourite = i % 10 == 0;
        r.notes = i % 3 ? QByteArray() : "A first line of notes\nand a second one";
        g.rows.append(r);
        g.file += '>' + r.description + "\n:" + r.shortcut + "\n[" + r.category + "\n^" + (r.menu ? "True" : "False")
            + "\n%" + (r.favourite ? "True" : "False") + "\n?" + QByteArray(r.notes).replace('\n', '\t') + '\n';
    }
    return g;
}

double importByApp(const Generated& g, testsupport::TempHome& home, testsupport::AppFolder& folder)
{
    testsupport::writeFile(folder.resources() + QStringLiteral("/Default"), g.file);
    QFile::remove(home.databaseFile());
    App app;
    QElapsedTimer t;
    t.start();
    app.OpenDatabase();
    const double ms = t.nsecsElapsed() / 1e6;
    Globals::DB.reset();
    return ms;
}

double importByRawSQLite(const Generated& g, const QString& path)
{
    QFile::remove(path);
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db,
                 "create table Jottle (Description varchar, Shortcut varchar, Category varchar, MenuBar boolean, "
                 "Favourite boolean, Notes varchar, ID integer NOT NULL PRIMARY KEY)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Jottle (Description, Shortcut, Category, MenuBar, Favourite, Notes) VALUES "
                       "(?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    for (const auto& r : g.rows) {
        sqlite3_bind_text(st, 1, r.description.constData(), int(r.description.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, r.shortcut.constData(), int(r.shortcut.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, r.category.constData(), int(r.category.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, r.menu);
        sqlite3_bind_int(st, 5, r.favourite);
        sqlite3_bind_text(st, 6, r.notes.constData(), int(r.notes.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return t.nsecsElapsed() / 1e6;
}

// The best of a few runs, so one slow disk flush does not decide.
template <typename F>
double best(int runs, F f)
{
    double b = 1e300;
    for (int i = 0; i < runs; ++i)
        b = std::min(b, f());
    return b;
}

void benchImport()
{
    std::printf("First-run import (App::OpenDatabase vs raw SQLite, best of 3)\n");
    std::printf("%10s %12s %12s %8s\n", "records", "program ms", "floor ms", "ratio");
    testsupport::TempHome home;
    testsupport::AppFolder folder;
    for (int n : {1000, 10000, 100000}) {
        const Generated g = generate(n);
        const double program = best(3, [&] { return importByApp(g, home, folder); });
        const double floor = best(3, [&] { return importByRawSQLite(g, home.home() + QStringLiteral("/floor.db")); });
        std::printf("%10d %12.1f %12.1f %8.2f\n", n, program, floor, program / floor);
    }
}

// The same SELECT as a refill, stepped through raw SQLite reading every
// column: the floor a refill cannot go below.
double selectByRawSQLite(const QString& path, const QString& search)
{
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const char* sql = search.isEmpty() ? "SELECT * FROM Jottle" : "SELECT * FROM Jottle WHERE Description LIKE ?";
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const QByteArray pattern = ("%" + search + "%").toUtf8();
    if (!search.isEmpty())
        sqlite3_bind_text(st, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
    qint64 bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 7; ++c)
            bytes += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Reading the columns is the work being measured; keep it from being
    // optimised away.
    const double ms = t.nsecsElapsed() / 1e6;
    if (bytes < 0)
        std::printf("impossible\n");
    return ms;
}

// `count` generated shortcuts imported into a fresh home, behind an opened
// main window with its status item; all of it undone at the end of scope.
struct OpenList {
    testsupport::TempHome home;
    testsupport::AppFolder folder;
    App app;
    MainWindow* window = nullptr;

    explicit OpenList(int count)
    {
        testsupport::writeFile(folder.resources() + QStringLiteral("/Default"), generate(count).file);
        testsupport::writeFile(home.prefsFile(), "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\n");
        app.OpenDatabase();
        app.statusitem = std::make_unique<platform::StatusItem>();
        window = MainWindow::instance();
        window->Open();
    }
    ~OpenList()
    {
        MainWindow::release();
        Globals::DB.reset();
    }
    OpenList(const OpenList&) = delete;
    OpenList& operator=(const OpenList&) = delete;
};

void benchUpdateList()
{
    std::printf("\nUpdateList: query, fill, sort, status-menu rebuild (best of 5)\n");
    std::printf("%10s %-14s %8s %12s %12s %8s\n", "rows", "search", "listed", "program ms", "floor ms", "ratio");
    for (int n : {1000, 10000, 100000}) {
        OpenList opened(n);
        MainWindow* window = opened.window;
        struct Case {
            const char* name;
            QString search;
        };
        // "number 1" matches about a tenth of the generated descriptions, and
        // so does "exposé", which only they hold beyond ASCII.
        for (const Case& c : {Case{"(none)", QString()}, Case{"~10 %", QStringLiteral("number 1")},
                              Case{"~10 % é", QStringLiteral("exposé")}, Case{"no match", QStringLiteral("zzz")}}) {
            window->KxSearchField1()->setText(c.search);
            const double program = best(5, [&] {
                // The event loop runs between two keystrokes.
                QCoreApplication::processEvents();
                QElapsedTimer t;
                t.start();
                window->UpdateList(-1);
                return t.nsecsElapsed() / 1e6;
            });
            const double floor = best(5, [&] { return selectByRawSQLite(opened.home.databaseFile(), c.search); });
            std::printf("%10d %-14s %8d %12.1f %12.1f %8.2f\n", n, c.name, window->Listbox1()->ListCount(), program,
                        floor, program / floor);
        }
        std::printf("%10s status menu holds %lld items\n", "",
                    static_cast<long long>(opened.app.menu->actions().size()));
    }
}

// A click on each heading of a shown list, from the press to the list drawn
// again: one row selected, then every row.
void benchHeadingClicks()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("\nHeading clicks: skipped (no display)\n");
        return;
    }
    std::printf("\nHeading click: sort and redraw (best of 3)\n");
    std::printf("%10s %-12s %12s %12s\n", "rows", "heading", "1 selected", "all selected");
    for (int n : {10000, 100000}) {
        OpenList opened(n);
        MainWindow* window = opened.window;
        window->UpdateList(0);
        window->show();
        platform::Listbox* list = window->Listbox1();
        QHeaderView* header = list->header();
        QCoreApplication::processEvents();
        auto click = [&](int column) {
            const QPointF at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
            QElapsedTimer t;
            t.start();
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
                QApplication::sendEvent(header->viewport(), &event);
            }
            list->viewport()->repaint();
            return t.nsecsElapsed() / 1e6;
        };
        for (int column : {0, 1, 2, 3}) {
            list->clearSelection();
            list->setSelected(n / 2, true);
            const double one = best(3, [&] { return click(column); });
            list->SelectAll();
            const double all = best(3, [&] { return click(column); });
            std::printf("%10d %-12s %12.1f %12.1f\n", n, qPrintable(list->Heading(column)), one, all);
        }
    }
}

// The real program, from its start to its main window on the screen, with
// the shipped data; then its peak memory.
void benchStartUp()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("\nStart-up: skipped (no display)\n");
        return;
    }
    std::printf("\nStart-up to the main window shown (shipped data)\n");
    for (const char* run : {"first start (imports)", "later start"}) {
        static testsupport::TempHome home;
        testsupport::AppProcess app(home);
        QElapsedTimer t;
        t.start();
        app.start();
        testsupport::waitFor([] { return !testsupport::Display::windowsTitled(QStringLiteral("Skeldrake")).isEmpty(); },
                             20000);
        const double ms = t.nsecsElapsed() / 1e6;
        QThread::msleep(300);
        QFile status(QStringLiteral("/proc/%1/status").arg(app.pid()));
        QByteArray peak = "?";
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    peak = line.mid(6).trimmed();
        }
        app.terminate();
        std::printf("  %-24s %8.0f ms   peak memory %s\n", run, ms, peak.constData());
    }
}

// The resident size now, in KiB, as the system counts it.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Start-up's own fill of the list, in process, for the stored filter: the
// store is already imported.
void benchStartUpFill()
{
    std::printf("\nStart-up: App::Event_Open with the list filled (100 000 rows, best of 3)\n");
    std::printf("%-22s %12s\n", "stored filter", "program ms");
    testsupport::TempHome home;
    testsupport::AppFolder folder;
    testsupport::writeFile(folder.resources() + QStringLiteral("/Default"), generate(100000).file);
    struct Case {
        const char* name;
        int filter;
    };
    for (const Case& c : {Case{"All", 0}, Case{"Favourites", 1}, Case{"a category (Finder)", 8}}) {
        const double ms = best(3, [&] {
            testsupport::writeFile(home.prefsFile(), "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nColourIcon=True\nFilter="
                                                         + QByteArray::number(c.filter) + "\nIdx=0\n");
            App app;
            MainWindow::instance();
            QElapsedTimer t;
            t.start();
            app.Event_Open();
            const double ms = t.nsecsElapsed() / 1e6;
            MainWindow::release();
            Globals::DB.reset();
            return ms;
        });
        std::printf("%-22s %12.1f\n", c.name, ms);
    }
}

// Steady use: the shown window refilled for one search after another, with a
// flag toggled now and then, the event loop running between them. After the
// warm-up the resident size should stay where it is.
void benchLongRun()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("\nLong run: skipped (no display)\n");
        return;
    }
    testsupport::TempHome home;
    testsupport::AppFolder folder;
    testsupport::writeFile(home.prefsFile(), "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nColourIcon=True\nFilter=0\nIdx=0\n");
    App app;
    MainWindow* window = MainWindow::instance();
    app.Event_Open();
    window->show();
    platform::Listbox* list = window->Listbox1();
    const QString searches[] = {QString(), QStringLiteral("w"), QStringLiteral("window"), QStringLiteral("co"),
                                QStringLiteral("zzz"), QStringLiteral("é"), QStringLiteral("screen"), QStringLiteral("to")};
    long after1000 = 0;
    const int total = 10000;
    // One refill per turn of the event loop, as keystrokes come: what the
    // program leaves for the loop to delete goes between two of them.
    QEventLoop loop;
    int i = 0;
    std::function<void()> step = [&] {
        ++i;
        window->KxSearchField1()->setText(searches[i % std::size(searches)]);
        window->UpdateList(0);
        // A menu flag set and cleared again, so the store ends as it began.
        if (i % 10 == 0 && list->ListCount() > 0) {
            window->Listbox1_CellClick(0, 3, 0, 0);
            window->Listbox1_CellClick(0, 3, 0, 0);
        }
        list->viewport()->repaint();
        if (i == 1000)
            after1000 = residentKiB();
        if (i < total)
            QTimer::singleShot(0, &loop, step);
        else
            loop.quit();
    };
    QTimer::singleShot(0, &loop, step);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const long after = residentKiB();
    std::printf("\nLong run: resident size over refills of the shipped data (searches, flag toggles)\n");
    std::printf("  after %6d refills %8ld KiB\n", 1000, after1000);
    std::printf("  after %6d refills %8ld KiB\n", total, after);
    std::printf("  difference         %8ld KiB\n", after - after1000);
    MainWindow::release();
    Globals::DB.reset();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // Named parts alone (e.g. "start-up-fill long-run"), for a quick look.
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            if (qstrcmp(argv[i], "start-up-fill") == 0)
                benchStartUpFill();
            else if (qstrcmp(argv[i], "long-run") == 0)
                benchLongRun();
        }
        return 0;
    }
    benchImport();
    benchUpdateList();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\nPeak memory of this benchmark (100 000 rows listed): %ld MiB\n", usage.ru_maxrss / 1024);
    benchHeadingClicks();
    benchStartUp();
    benchStartUpFill();
    benchLongRun();
    return 0;
}
