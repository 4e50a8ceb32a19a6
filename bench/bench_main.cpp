// Measures the program's heavy paths against the floor of the same work done
// by raw SQLite in the same process, and prints times and ratios.
#include "app/App.h"
#include "app/Globals.h"
#include "platform/Database.h"
#include "tests/support/TempHome.h"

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

}  // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    benchImport();
    return 0;
}
