// The database layer over SQLite: connecting, statements with bound values,
// record sets, editing rows, transactions and errors.
#include "platform/storage/Database.h"
#include "tests/support/TempHome.h"

#include <QFile>
#include <QTest>
#include <memory>

// Each test function, and each of its data rows, runs between init and cleanup, so it gets a fresh
// temporary home and a Database that names store.db there but is not yet connected.
class DatabaseTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> home;
    // Tests open it themselves: CreateDatabaseFile makes a new file, and Connect opens one that
    // exists.
    std::unique_ptr<platform::Database> db;

    QString path() const { return home->home() + QStringLiteral("/store.db"); }

private slots:
    void init()
    {
        home = std::make_unique<testsupport::TempHome>();
        db = std::make_unique<platform::Database>();
        // Assigning DatabaseFile only names the file and writes nothing yet, which the first
        // checks of connectNeedsAnExistingDatabase rely on.
        db->DatabaseFile = platform::FolderItem(path());
    }
    void cleanup()
    {
        // Released in the reverse order of creation, so the database is gone before the temporary
        // home that holds its file.
        db.reset();
        home.reset();
    }

    // Each row is a file that exists but is not a database, and both rows expect the same error
    // code from Connect.
    void connectNeedsAnExistingDatabase_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("code");
        QTest::newRow("text file") << QByteArray("this is not a database\n").repeated(100) << 26;
        // Starts with the header string a SQLite file carries, its terminating zero included, then
        // filler, so a file that only begins like a database must still be refused.
        QByteArray damaged("SQLite format 3");
        damaged.append('\0');
        damaged.append(QByteArray(4080, '\x5a'));
        QTest::newRow("damaged header") << damaged << 26;
    }
    // The first checks run with no file at all: Connect fails, sets Error and must not create the
    // file. With the row's bytes in place it fails with the row's code and a message. It leaves
    // the file byte for byte as written and the database unconnected.
    void connectNeedsAnExistingDatabase()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        QVERIFY(!db->Connect());
        QVERIFY(db->Error());
        QVERIFY(!QFile::exists(path()));

        QVERIFY(testsupport::writeFile(path(), content));
        QVERIFY(!db->Connect());
        QCOMPARE(db->ErrorCode(), code);
        QVERIFY(!db->ErrorMessage().isEmpty());
        QCOMPARE(testsupport::readFile(path()), content);
        QVERIFY(!db->IsConnected());
    }

    // The name holds a quote and a statement terminator. Pasted into SQL text, it would end the
    // string early and run a DROP. InsertRecord and the "?" parameter bind it as a value instead,
    // so it is stored and found unchanged and the table survives for the select.
    void valuesAreBoundNeverSpliced()
    {
        QVERIFY(db->CreateDatabaseFile());
        QVERIFY(db->SQLExecute(QStringLiteral("CREATE TABLE t (name varchar, flag boolean, ID integer PRIMARY KEY)")));
        const QString tricky = QStringLiteral("it's'); DROP TABLE t; --");
        platform::DatabaseRecord record;
        record.Column(QStringLiteral("name"), tricky);
        record.BooleanColumn(QStringLiteral("flag"), true);
        QVERIFY(db->InsertRecord(QStringLiteral("t"), record));
        // ID is an integer primary key on an empty table, so the first row is given 1.
        QCOMPARE(db->LastRowID(), 1);
        QVERIFY(db->Commit());

        auto rs = db->SQLSelect(QStringLiteral("SELECT * FROM t WHERE name = ?"), {tricky});
        QVERIFY(rs && !rs->AtEnd());
        // The column is declared "name" but asked for as "NAME", so fields are found without
        // regard to case.
        QCOMPARE(rs->Field(QStringLiteral("NAME")).StringValue(), tricky);
        QVERIFY(rs->Field(QStringLiteral("flag")).BooleanValue());
        QCOMPARE(rs->RecordCount(), 1);
        // MoveNext past the only row leaves the set at its end.
        rs->MoveNext();
        QVERIFY(rs->AtEnd());
    }

    // Names holding a double quote: every statement the layer writes
    // itself quotes the table's and the columns' names, the key's too.
    void quotedNamesInsertAndUpdate()
    {
        QVERIFY(db->CreateDatabaseFile());
        // Inside double quotes SQL doubles a quote, so this creates table my "table" with columns
        // say "hi" and the "ID". The calls below pass these names plainly, and the layer must do
        // the doubling in the statements it builds.
        QVERIFY(db->SQLExecute(QStringLiteral(
            "CREATE TABLE \"my \"\"table\"\"\" (\"say \"\"hi\"\"\" varchar, \"the \"\"ID\"\"\" integer PRIMARY KEY)")));
        platform::DatabaseRecord record;
        record.Column(QStringLiteral("say \"hi\""), QStringLiteral("one"));
        QVERIFY2(db->InsertRecord(QStringLiteral("my \"table\""), record), qPrintable(db->ErrorMessage()));
        QVERIFY(db->Commit());

        auto rs = db->SQLSelect(QStringLiteral("SELECT * FROM \"my \"\"table\"\"\""));
        QVERIFY(rs && !rs->AtEnd());
        // Edit, a changed field and Update write the current row back, finding it by its key,
        // whose name also holds quotes.
        QVERIFY(rs->Edit());
        rs->Field(QStringLiteral("say \"hi\"")).setStringValue(QStringLiteral("two"));
        QVERIFY2(rs->Update(), qPrintable(db->ErrorMessage()));
        QVERIFY(db->Commit());
        rs.reset();

        auto check = db->SQLSelect(QStringLiteral("SELECT * FROM \"my \"\"table\"\"\""));
        QVERIFY(check && !check->AtEnd());
        QCOMPARE(check->Field(QStringLiteral("say \"hi\"")).StringValue(), QStringLiteral("two"));
        // The key is still 1 and there is one row, so Update changed the row in place rather than
        // adding one.
        QCOMPARE(check->Field(QStringLiteral("the \"ID\"")).IntegerValue(), 1);
        QCOMPARE(check->RecordCount(), 1);
    }

    // One reading of a stored flag: the field, the column reader and the SQL
    // condition agree on every value.
    void booleanValues_data()
    {
        // The stored value is SQL text spliced into the INSERT, so each row keeps its own SQLite
        // type: quotes make text and x'01' makes a blob. Across the rows, a number is true unless
        // it is zero, so -1 and 0.5 are true. Text is true for "true" in any case, blanks around
        // it allowed, and for "1". The text "0", empty and other text, the blob and NULL are
        // false.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("value");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("0.5") << "0.5" << true;
        QTest::newRow("True") << "'True'" << true;
        QTest::newRow("true in blanks") << "' TRUE '" << true;
        QTest::newRow("one as text") << "'1'" << true;
        QTest::newRow("false text") << "'false'" << false;
        QTest::newRow("zero as text") << "'0'" << false;
        QTest::newRow("empty text") << "''" << false;
        QTest::newRow("other text") << "'yes'" << false;
        QTest::newRow("blob") << "x'01'" << false;
        QTest::newRow("null") << "NULL" << false;
    }
    void booleanValues()
    {
        QFETCH(QString, stored);
        QFETCH(bool, value);
        QVERIFY(db->CreateDatabaseFile());
        QVERIFY(db->SQLExecute(QStringLiteral("CREATE TABLE t (b boolean)")));
        QVERIFY(db->SQLExecute(QStringLiteral("INSERT INTO t VALUES (%1)").arg(stored)));
        QVERIFY(db->Commit());
        auto rs = db->SQLSelect(QStringLiteral("SELECT b FROM t"));
        // The value is read by name through the field and by index through the record set, and
        // both must give the row's value.
        QCOMPARE(rs->Field(QStringLiteral("b")).BooleanValue(), value);
        QCOMPARE(rs->ColumnBoolean(0), value);
        rs.reset();

        // A later connection to the file reads it the same way in SQL.
        platform::Database again;
        again.DatabaseFile = db->DatabaseFile;
        QVERIFY(again.Connect());
        // FlagIsSet returns condition text for column b. The count is 1 exactly when the one
        // stored value reads as set, so the SQL reading is held to the same rows as the C++ one.
        auto set = again.SQLSelect(QStringLiteral("SELECT count(*) FROM t WHERE ") + platform::FlagIsSet(QStringLiteral("b")));
        QVERIFY(set && !set->AtEnd());
        QCOMPARE(set->ColumnInteger(0), value ? 1 : 0);
    }

    // The search's match, as SQL runs it: LIKE's "%" and "_" over letters of
    // any case and normalisation form.
    void caselessLike_data()
    {
        QTest::addColumn<QVariant>("pattern");
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QVariant>("match");  // 1, 0 or null
        // The expression's expected result is 1 or 0, or null when the text is null, as LIKE
        // yields null for a null operand.
        const QVariant yes = 1;
        const QVariant no = 0;
        QTest::newRow("same") << QVariant("abc") << QVariant("abc") << yes;
        QTest::newRow("ASCII case") << QVariant("%B%") << QVariant("abc") << yes;
        QTest::newRow("capital Z in the text") << QVariant("%zoom%") << QVariant("Zoom in") << yes;
        QTest::newRow("capital A and Z in the pattern") << QVariant("A%Z") << QVariant("abuzz") << yes;
        QTest::newRow("a substring needs %") << QVariant("b") << QVariant("abc") << no;
        QTest::newRow("% may be empty") << QVariant("a%bc%") << QVariant("abc") << yes;
        QTest::newRow("% goes back") << QVariant("%a%b") << QVariant("xaxxab") << yes;
        QTest::newRow("% goes back, fails") << QVariant("%a%bq") << QVariant("xaxxab") << no;
        QTest::newRow("_ is one") << QVariant("a_c") << QVariant("abc") << yes;
        QTest::newRow("_ is not none") << QVariant("ab_") << QVariant("ab") << no;
        QTest::newRow("_ is one emoji") << QVariant("x_y") << QVariant("x😀y") << yes;
        QTest::newRow("_ is one decomposed é") << QVariant("caf_") << QVariant("cafe\u0301") << yes;
        QTest::newRow("capital Ü") << QVariant("%über%") << QVariant("Übersicht") << yes;
        QTest::newRow("decomposed capital") << QVariant("%U\u0308BER%") << QVariant("übersicht") << yes;
        QTest::newRow("dotted capital I, either form") << QVariant("%i̇s%") << QVariant("İstanbul") << yes;
        // The Kelvin sign lowercases to a plain k, which "%k%" then finds.
        QTest::newRow("Kelvin sign") << QVariant("%k%") << QVariant("5 \u212a") << yes;
        QTest::newRow("non-ASCII pattern, ASCII text") << QVariant("%é%") << QVariant("cafe") << no;
        QTest::newRow("number text") << QVariant("%2%") << QVariant(123) << yes;
        QTest::newRow("empty both") << QVariant("") << QVariant("") << yes;
        QTest::newRow("null text") << QVariant("%") << QVariant() << QVariant();
    }
    void caselessLike()
    {
        QFETCH(QVariant, pattern);
        QFETCH(QVariant, text);
        QFETCH(QVariant, match);
        QVERIFY(db->CreateDatabaseFile());
        // The expression is built around the given "?", and the two values bind in order: the
        // pattern first, then the text.
        auto rs = db->SQLSelect(QStringLiteral("SELECT ") + platform::MatchesPattern(QStringLiteral("?")), {pattern, text});
        QVERIFY(rs && !rs->AtEnd());
        // The SQL result is expected as a 64-bit integer 1 or 0, or as a null QVariant for the
        // null row.
        QCOMPARE(rs->FieldAt(0).Value(), match.isNull() ? QVariant() : QVariant::fromValue<qint64>(match.toInt()));
        // CaselessLike, the C++ form of the same match, has no null, and on every other row it
        // must agree with SQL.
        if (!text.isNull())
            QCOMPARE(platform::CaselessLike(pattern.toString(), text.toString()), match.toInt() == 1);
    }

    void editAndUpdateTheCurrentRow()
    {
        QVERIFY(db->CreateDatabaseFile());
        QVERIFY(db->SQLExecute(QStringLiteral("CREATE TABLE Jottle (Description varchar, MenuBar boolean, ID integer NOT NULL PRIMARY KEY)")));
        QVERIFY(db->SQLExecute(QStringLiteral("INSERT INTO Jottle (Description, MenuBar) VALUES ('a', 0), ('b', 0)")));
        QVERIFY(db->Commit());

        auto rs = db->SQLSelect(QStringLiteral("SELECT * FROM Jottle WHERE ID = ?"), {2});
        QVERIFY(rs->Edit());
        rs->Field(QStringLiteral("MenuBar")).setBooleanValue(true);
        QVERIFY(rs->Field(QStringLiteral("MenuBar")).BooleanValue());
        QVERIFY(rs->Update());
        QVERIFY(db->Commit());
        rs.reset();

        // Row 1 still reads false and row 2 reads true, so Update wrote only the row the set stood
        // on.
        auto check = db->SQLSelect(QStringLiteral("SELECT ID, MenuBar FROM Jottle ORDER BY ID"));
        QVERIFY(!check->Field(QStringLiteral("MenuBar")).BooleanValue());
        check->MoveNext();
        QVERIFY(check->Field(QStringLiteral("MenuBar")).BooleanValue());

        // Without a key column to find the row by, Update refuses.
        auto noKey = db->SQLSelect(QStringLiteral("SELECT Description FROM Jottle"));
        QVERIFY(noKey->Edit());
        noKey->Field(QStringLiteral("Description")).setStringValue(QStringLiteral("x"));
        // Edit succeeds, but Update fails because the select did not fetch ID.
        QVERIFY(!noKey->Update());
        QVERIFY(db->Error());
    }

    // Changes stay pending until Commit or Rollback. The insert of 1 is rolled back and the insert
    // of 2 is committed. After Close and a new Connect on the same object, the file holds only the
    // row with 2.
    void changesWaitForCommitOrRollback()
    {
        QVERIFY(db->CreateDatabaseFile());
        QVERIFY(db->SQLExecute(QStringLiteral("CREATE TABLE t (a)")));
        QVERIFY(db->Commit());
        QVERIFY(db->SQLExecute(QStringLiteral("INSERT INTO t VALUES (1)")));
        QVERIFY(db->Rollback());
        QVERIFY(db->SQLExecute(QStringLiteral("INSERT INTO t VALUES (2)")));
        QVERIFY(db->Commit());
        db->Close();

        QVERIFY(db->Connect());
        auto rs = db->SQLSelect(QStringLiteral("SELECT a FROM t"));
        QCOMPARE(rs->RecordCount(), 1);
        QCOMPARE(rs->Field(QStringLiteral("a")).IntegerValue(), 2);
    }

    void errorsAreReportedAndCleared()
    {
        QVERIFY(db->CreateDatabaseFile());
        QVERIFY(!db->SQLExecute(QStringLiteral("SELEKT nonsense")));
        // A syntax error gives code 1, and a failed select returns no record set and sets its own
        // message.
        QCOMPARE(db->ErrorCode(), 1);
        QVERIFY(db->ErrorMessage().contains(QStringLiteral("syntax error")));
        QVERIFY(!db->SQLSelect(QStringLiteral("SELECT * FROM missing")));
        QVERIFY(db->ErrorMessage().contains(QStringLiteral("no such table")));
        QVERIFY(db->SQLExecute(QStringLiteral("CREATE TABLE t (a)")));
        // The next successful call clears both the error flag and the message.
        QVERIFY(!db->Error());
        QCOMPARE(db->ErrorMessage(), QString());
        // A count of values that does not match the statement is an error.
        QVERIFY(!db->SQLExecute(QStringLiteral("INSERT INTO t VALUES (?)"), {1, 2}));
    }
};

// QTEST_GUILESS_MAIN makes only a QCoreApplication, and these tests open no widgets.
QTEST_GUILESS_MAIN(DatabaseTest)
#include "tst_database.moc"
