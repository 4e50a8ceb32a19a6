// The shortcut store: the data file's format, the first-run import and every
// way opening the store can fail.
#include "app/App.h"
#include "app/Categories.h"
#include "app/DefaultFile.h"
#include "app/Globals.h"
#include "platform/storage/Database.h"
#include "platform/storage/TextFile.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/OtherConnection.h"
#include "tests/support/InProcessApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <csignal>
#include <sqlite3.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

using testsupport::ModalAnswerer;

namespace {

struct Row {
    QString Description, Shortcut, Category;
    bool MenuBar, Favourite;
    QString Notes;
    bool operator==(const Row&) const = default;
};

// The rows as another program reads them in the store file.
QList<Row> storedRows(const QString& store)
{
    QList<Row> rows;
    testsupport::OtherConnection other(store);
    for (const QStringList& r : other.rows(QStringLiteral(
             "SELECT Description, Shortcut, Category, MenuBar, Favourite, Notes FROM Jottle ORDER BY ID")))
        rows.append({r[0], r[1], r[2], r[3] == QLatin1String("1"), r[4] == QLatin1String("1"), r[5]});
    return rows;
}

// Builds a store file by hand with these statements.
// Another program that takes the store for itself just as the program's page
// check starts, after the schema has been read, and lets it go only when the
// program's wait is over and it goes on to its next statement.
testsupport::OtherConnection* lockBeforePageCheck = nullptr;

int takeLockAtPageCheck(unsigned, void*, void* statement, void*)
{
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (!lockBeforePageCheck || !sql)
        return 0;
    if (qstrcmp(sql, "PRAGMA quick_check(1)") == 0)
        lockBeforePageCheck->hold(testsupport::OtherConnection::Lock::Exclusive);
    else
        lockBeforePageCheck->release();
    return 0;
}

int watchForPageCheck(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &takeLockAtPageCheck, nullptr);
    return SQLITE_OK;
}

bool makeStore(const QString& path, const QStringList& statements)
{
    platform::Database db;
    db.DatabaseFile = platform::FolderItem(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !db.CreateDatabaseFile())
        return false;
    for (const QString& sql : statements) {
        if (!db.SQLExecute(sql))
            return false;
    }
    return db.Commit();
}

}  // namespace

class StoreTest : public QObject, testsupport::InProcessApp {
    Q_OBJECT

    QString defaults() const { return folder->resources() + QStringLiteral("/Default"); }
    QString store() const { return home->databaseFile(); }

private slots:
    void init()
    {
        makeHome();
        app = std::make_unique<App>();
    }
    void cleanup() { tearDown(); }

    void formatRules_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<Row>>("rows");
        QTest::newRow("carry-over of all five fields")
            << QByteArray(">One\n:^A\n[Dock\n^True\n%True\n?first\n>Two\n?second\n")
            << QList<Row>{{"One", "^A", "Dock", true, true, "first"}, {"Two", "^A", "Dock", true, true, "second"}};
        QTest::newRow("first record with only ?") << QByteArray("?\n")
                                                  << QList<Row>{{"", "", "", false, false, ""}};
        QTest::newRow("tabs in notes") << QByteArray(">a\n?a\tb\t\tc\n>b\n?\tb\n>c\n?\n")
                                       << QList<Row>{{"a", "", "", false, false, "a\nb\n\nc"},
                                                     {"b", "", "", false, false, "b"},
                                                     {"c", "", "", false, false, ""}};
        QTest::newRow("flags other than True clear")
            << QByteArray("^True\n%True\n>x\n?\n^False\n%1\n>y\n?\n^True\n%True\n^\n%true\n>z\n?\n")
            << QList<Row>{{"x", "", "", true, true, ""}, {"y", "", "", false, false, ""}, {"z", "", "", false, false, ""}};
        QTest::newRow("unknown tags, empty lines, after the last ?")
            << QByteArray("# comment\n\n>x\n!junk\n Space\n?n\n>lost\n:lost\n")
            << QList<Row>{{"x", "", "", false, false, "n"}};
        QTest::newRow("CRLF and UTF-8") << QByteArray(">Copyright sign ©\r\n:⌥G\r\n?\r\n")
                                        << QList<Row>{{"Copyright sign ©", "⌥G", "", false, false, ""}};
        QTest::newRow("no ? line at all") << QByteArray(">x\n:y\n") << QList<Row>{};
    }
    void formatRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<Row>, rows);
        QVERIFY(testsupport::writeFile(defaults(), file));
        ModalAnswerer answerer;
        app->OpenDatabase();
        QVERIFY(answerer.seen.isEmpty());
        QVERIFY(!app->isQuitting());
        QVERIFY(QFile::exists(store()));
        QCOMPARE(storedRows(store()), rows);

        // The file's existence means "imported": a later start connects only.
        QVERIFY(testsupport::writeFile(defaults(), ">other\n?\n"));
        Globals::DB.reset();
        app->OpenDatabase();
        QCOMPARE(storedRows(store()), rows);
        QCOMPARE(QDir(QFileInfo(store()).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("Skeldrake.db")});
    }

    void failures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("data folder cannot be made") << 0 << "Unable to create folder \"%1/Brackenfold\"";
        QTest::newRow("existing file is not a database") << 1 << "Database error: 26\nfile is not a database";
        QTest::newRow("no data file") << 2
                                      << "The defaults do not appear to be in the application bundle, import not possible.";
        QTest::newRow("database cannot be created") << 3 << "There was an error when creating the database.";
        QTest::newRow("data file cannot be read") << 4 << "There as an error initialising the database.";
        QTest::newRow("existing file is empty") << 5 << "Database error: 1\nno such table: Jottle";
        QTest::newRow("the table was dropped") << 6 << "Database error: 1\nno such table: Jottle";
        QTest::newRow("the table lacks a column") << 7 << "Database error: 1\nno such column: Notes";
        QTest::newRow("another program keeps the store locked") << 8 << "Database error: 5\ndatabase is locked";
        QTest::newRow("locked just before the page check") << 9 << "Database error: 5\ndatabase is locked";
    }
    void failures()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const QString folderPath = home->dataHome() + QStringLiteral("/Brackenfold");
        const QByteArray junk = QByteArray("not a database at all\n").repeated(50);
        switch (kind) {
        case 0:
            // A file where the application-data folder should be.
            QVERIFY(testsupport::writeFile(home->dataHome(), "a file"));
            message = message.arg(home->dataHome());
            break;
        case 1:
            QVERIFY(testsupport::writeFile(store(), junk));
            break;
        case 2:
            QVERIFY(QFile::remove(defaults()));
            break;
        case 3:
            // Something that cannot be removed where the new database goes.
            QVERIFY(testsupport::writeFile(folderPath + QStringLiteral("/Skeldrake.db.importing/keep"), "x"));
            break;
        case 4:
            QVERIFY(QFile::remove(defaults()));
            QVERIFY(QDir().mkpath(defaults()));
            break;
        case 5:
            QVERIFY(testsupport::writeFile(store(), QByteArray()));
            break;
        case 6:
            QVERIFY(makeStore(store(), {QStringLiteral("CREATE TABLE Other (a)")}));
            break;
        case 7:
            QVERIFY(makeStore(store(), {QStringLiteral("CREATE TABLE Jottle (Description varchar, Shortcut varchar, "
                                                       "Category varchar, MenuBar boolean, Favourite boolean, "
                                                       "ID integer NOT NULL PRIMARY KEY)")}));
            break;
        }
        std::unique_ptr<testsupport::OtherConnection> other;
        if (kind == 8 || kind == 9) {
            // Held past the program's wait for it.
            QVERIFY(makeStore(store(), {QStringLiteral("CREATE TABLE Jottle (Description varchar, Shortcut varchar, "
                                                       "Category varchar, MenuBar boolean, Favourite boolean, "
                                                       "Notes varchar, ID integer NOT NULL PRIMARY KEY)")}));
            other = std::make_unique<testsupport::OtherConnection>(store());
            if (kind == 8)
                QVERIFY(other->hold(testsupport::OtherConnection::Lock::Exclusive));
            else
                lockBeforePageCheck = other.get();
        }
        const bool existed = QFile::exists(store());
        const QByteArray before = testsupport::readFile(store());

        ModalAnswerer answerer;
        if (lockBeforePageCheck)
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watchForPageCheck));
        app->OpenDatabase();
        sqlite3_reset_auto_extension();
        lockBeforePageCheck = nullptr;
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].className, QStringLiteral("NotifyBoxWindow"));
        QVERIFY2(answerer.seen[0].texts.contains(message), qPrintable(answerer.seen[0].texts.join(QLatin1Char('|'))));
        QVERIFY(app->isQuitting());
        QVERIFY(!Globals::DB || !Globals::DB->IsConnected());
        if (existed)
            QCOMPARE(testsupport::readFile(store()), before);  // left as it was: nothing imported
        else if (kind != 0)
            QVERIFY(!QFile::exists(store()));
    }

    // The store the program makes is the user's alone, and so is the journal
    // SQLite writes beside it while a change is open (it takes the store's
    // mode), whatever the user's umask.
    void storeAndJournalAreTheUsersAlone()
    {
        QVERIFY(testsupport::writeFile(defaults(), ">x\n?\n"));
        const mode_t savedMask = ::umask(0);
        ModalAnswerer answerer;
        app->OpenDatabase();
        QVERIFY(answerer.seen.isEmpty());
        QCOMPARE(testsupport::fileMode(store()), 0600);
        QCOMPARE(testsupport::fileMode(QFileInfo(store()).absolutePath()), 0700);
        QVERIFY(Globals::DB->SQLExecute(QStringLiteral("INSERT INTO Jottle (Description) VALUES (?)"), {QStringLiteral("y")}));
        QCOMPARE(testsupport::fileMode(store() + QStringLiteral("-journal")), 0600);
        QVERIFY(Globals::DB->Commit());
        ::umask(savedMask);
    }

    // A full disk part-way through the first-run import: the import stops
    // and says so, and no store is left behind, so the next start imports
    // again instead of showing an empty list forever.
    void fullDiskDuringImport()
    {
        // Large enough to spill SQLite's page cache to the file while the
        // import's transaction is open.
        QByteArray data = "[Dock\n";
        const QByteArray notes(900, 'n');
        for (int i = 0; i < 4000; ++i)
            data += ">Shortcut " + QByteArray::number(i) + "\n:^" + QByteArray::number(i) + "\n?" + notes + "\n";
        QVERIFY(testsupport::writeFile(defaults(), data));

        ModalAnswerer answerer;
        // A file-size limit fails the writes as a full disk would; it applies
        // to root too.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 256 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        app->OpenDatabase();
        setrlimit(RLIMIT_FSIZE, &saved);

        QCOMPARE(answerer.seen.size(), 1);
        QVERIFY2(answerer.seen[0].texts.contains(QStringLiteral("There as an error initialising the database.")),
                 qPrintable(answerer.seen[0].texts.join(QLatin1Char('|'))));
        QVERIFY(app->isQuitting());
        QCOMPARE(QDir(QFileInfo(store()).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The shipped file parses, names only the filter's categories, and fills
    // every one of them but the user's own. Within a category no two records
    // share their keys or their description (the list could not tell them
    // apart), and a line of the notes ends a sentence or an item, never breaks
    // one. A favourite works as written on the aluminium keyboards most of
    // these Macs came with: its notes send no one to an Fn form there.
    void shippedDataFile()
    {
        auto in = platform::TextInputStream::Open(
            platform::FolderItem(QStringLiteral(SKELDRAKE_SOURCE_DIR) + QStringLiteral("/Resources/Default")));
        QVERIFY(in);
        QHash<QString, int> perCategory;
        QSet<QString> keysPerCategory, descriptionsPerCategory;
        QStringList sameKeys, sameDescriptions, brokenNotes, favouritesNeedingFn;
        int total = 0, menu = 0, favourites = 0;
        QVERIFY(DefaultFile::Read(*in, [&](const DefaultFile::Record& r) {
            const QString category = QString::fromUtf8(r.Category);
            const QString shortcut = QString::fromUtf8(r.Shortcut);
            ++perCategory[category];
            ++total;
            menu += r.MenuBar;
            favourites += r.Favourite;
            QVERIFY(!r.Description.isEmpty() && !r.Shortcut.isEmpty());
            const QString key = category + QLatin1Char('\t') + shortcut;
            if (keysPerCategory.contains(key))
                sameKeys.append(key);
            keysPerCategory.insert(key);
            const QString description = category + QLatin1Char('\t') + QString::fromUtf8(r.Description);
            if (descriptionsPerCategory.contains(description))
                sameDescriptions.append(description);
            descriptionsPerCategory.insert(description);
            if (r.Favourite && QString::fromUtf8(r.Notes).contains(QLatin1String(": Fn")))
                favouritesNeedingFn.append(shortcut);
            const QStringList lines = QString::fromUtf8(r.Notes).split(QLatin1Char('\n'));
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                const QString line = lines[i].trimmed();
                if (line.isEmpty() || !QStringLiteral(".!?:").contains(line.back()))
                    brokenNotes.append(shortcut + QLatin1String(": ") + line);
            }
        }));
        QVERIFY2(sameKeys.isEmpty(), qPrintable(sameKeys.join(QLatin1String(" | "))));
        QVERIFY2(sameDescriptions.isEmpty(), qPrintable(sameDescriptions.join(QLatin1String(" | "))));
        QVERIFY2(brokenNotes.isEmpty(), qPrintable(brokenNotes.join(QLatin1String(" | "))));
        QVERIFY2(favouritesNeedingFn.isEmpty(), qPrintable(favouritesNeedingFn.join(QLatin1String(" | "))));
        const QStringList categories = FilterRows().mid(FirstCategoryRow);
        for (auto it = perCategory.cbegin(); it != perCategory.cend(); ++it)
            QVERIFY2(categories.contains(it.key()), qPrintable(it.key()));
        for (const QString& category : categories) {
            if (category != QLatin1String("Personal"))
                QVERIFY2(perCategory.value(category) >= 8, qPrintable(category));
        }
        QCOMPARE(perCategory.value(QStringLiteral("Personal")), 0);
        QVERIFY(total >= 250);
        QVERIFY(menu >= 3 && menu <= 10);
        QVERIFY(favourites >= 8);
    }

    void notesHelper()
    {
        QCOMPARE(DefaultFile::NotesFrom("a\tb\t\tc"), QByteArray("a\nb\n\nc"));
        QCOMPARE(DefaultFile::NotesFrom("\tb"), QByteArray("b"));
        QCOMPARE(DefaultFile::NotesFrom("\t\t"), QByteArray(""));
        QCOMPARE(DefaultFile::NotesFrom("a\t"), QByteArray("a\n"));
    }
};

QTEST_MAIN(StoreTest)
#include "tst_store.moc"
