// The shared routines: version text, theme colours, centring, quoting, the
// database-error report and the user manual.
#include "app/Globals.h"
#include "app/Numbers.h"
#include "app/SupMisc.h"
#include "platform/TestSeams.h"
#include "platform/storage/Database.h"
#include "platform/desktop/Launcher.h"
#include "platform/widgets/ModalShow.h"
#include "platform/widgets/Window.h"
#include "tests/support/AppProcess.h"
#include "tests/support/FakeDesktop.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/OtherConnection.h"
#include "tests/support/TempHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>

using testsupport::ModalAnswerer;

// Each private slot runs as one test case; a slot named with a _data suffix fills a table of rows,
// and the slot of the same name without the suffix runs once for each row.
class SharedTest : public QObject {
    Q_OBJECT

private slots:
    // The expected text pads the minor number to two digits (5 gives "05", 0 gives "00"), but a
    // three-digit minor such as 123 is kept whole.
    void versionText_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.05") << 1 << 5 << "1.05";
        QTest::newRow("2.10") << 2 << 10 << "2.10";
        QTest::newRow("3.00") << 3 << 0 << "3.00";
        QTest::newRow("1.123") << 1 << 123 << "1.123";
    }
    void versionText()
    {
        // QFETCH reads the current row's column by the name given in versionText_data, so the
        // names and types must match that table.
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, text);
        QCOMPARE(Globals::VersionText(major, minor), text);
    }

    // The theme source is a pair of callbacks: one says whether theme colours can be had at all,
    // the other returns a brush's colour components as fractions.
    void themeColorCacheAndConversion()
    {
        bool available = false;
        QList<int> queries;
        // Component lists of different lengths: four (white with alpha), three (RGB), two (grey
        // plus alpha), one, and none.
        QHash<int, QList<qreal>> colours{{56, {1.0, 1.0, 1.0, 1.0}},
                                         {57, {0.2, 0.4, 0.6}},
                                         {60, {0.5, 1.0}},
                                         {61, {0.5}},
                                         {62, {}}};
        // Both lambdas capture by reference, so flipping available and reading queries later
        // reaches them; the source is cleared again before these locals go out of scope.
        Globals::SetThemeColorSource({[&] { return available; },
                                      [&](int brush) {
                                          queries << brush;
                                          return colours.value(brush);
                                      }});

        // Unavailable: black, and nothing is remembered.
        QCOMPARE(Globals::GetThemeColor(56), QColor(0, 0, 0));
        // A second call while unavailable is still black, and the query callback is never reached.
        QCOMPARE(Globals::GetThemeColor(56), QColor(0, 0, 0));
        QVERIFY(queries.isEmpty());

        available = true;
        // 1.0 per component maps to 255 in each channel.
        QCOMPARE(Globals::GetThemeColor(56), QColor(255, 255, 255));
        // The repeated request for brush 56 is answered without a new query, so queries still
        // holds a single 56.
        QCOMPARE(Globals::GetThemeColor(56), QColor(255, 255, 255));
        QCOMPARE(queries, QList<int>{56});
        // Each fraction is scaled by 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153.
        QCOMPARE(Globals::GetThemeColor(57), QColor(51, 102, 153));
        // Asking for 56 after 57 queries again, so only the most recently asked brush is
        // remembered.
        QCOMPARE(Globals::GetThemeColor(56), QColor(255, 255, 255));
        QCOMPARE(queries, (QList<int>{56, 57, 56}));

        // 0.5 times 255 is 127.5, which comes out as 127, so fractions are truncated rather than
        // rounded.
        QCOMPARE(Globals::GetThemeColor(60), QColor(127, 127, 127));  // grey and alpha
        // With only the red component given, green and blue come out as 255.
        QCOMPARE(Globals::GetThemeColor(61), QColor(127, 255, 255));  // one component
        QCOMPARE(Globals::GetThemeColor(62), QColor(255, 255, 255));  // no colour
        // An empty source puts the desktop's own source back in place.
        Globals::SetThemeColorSource({});

        // The desktop's own source answers for the list's two row colours.
        const QColor base = Globals::GetThemeColor(56);
        const QColor alternate = Globals::GetThemeColor(57);
        // The real source must give two valid colours that differ, one for each kind of list row.
        QVERIFY(base.isValid() && alternate.isValid());
        QVERIFY(base != alternate);
    }

    // The reference frame is at (100, 80) and 680 by 450; the 400 by 200 window lands at x = 100 +
    // (680 - 400) / 2 = 240 and y = 80 + (450 - 200) / 2 = 205.
    void centerWindow()
    {
        platform::Window reference({.title = {}, .size = {680, 450}});
        platform::Window moved({.title = {}, .size = {400, 200}});
        reference.setBounds({100, 80, 680, 450});
        SupMisc::CenterWindow(&reference, &moved);
        QCOMPARE(moved.pos(), QPoint(240, 205));
        // With a null reference the window is expected to keep the place it already had.
        SupMisc::CenterWindow(nullptr, &moved);
        QCOMPARE(moved.pos(), QPoint(240, 205));
    }

    // QStr wraps the text in double quotes without escaping any inside it; EscapeSQLData doubles
    // each single quote, so two adjacent quotes become four, and leaves double quotes alone.
    void quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("qstr");
        QTest::addColumn<QString>("sql");
        QTest::newRow("empty") << "" << "\"\"" << "";
        QTest::newRow("double quote stays single") << "a\"b" << "\"a\"b\"" << "a\"b";
        QTest::newRow("one single quote") << "it's" << "\"it's\"" << "it''s";
        QTest::newRow("two adjacent") << "a''b" << "\"a''b\"" << "a''''b";
        QTest::newRow("no quotes") << "plain" << "\"plain\"" << "plain";
    }
    void quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, qstr);
        QFETCH(QString, sql);
        QCOMPARE(SupMisc::QStr(text), qstr);
        QCOMPARE(SupMisc::EscapeSQLData(text), sql);
    }

    // Parsing takes leading digits and an optional minus sign and stops at the first other
    // character; text without digits gives 0, and a value beyond int range is clamped to
    // 2147483647.
    void numberHeldByText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("leading digits") << "12px" << 12;
        QTest::newRow("huge") << "99999999999999" << 2147483647;
    }
    void numberHeldByText()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QCOMPARE(NumberHeldBy(text), number);
    }

    // The roll-back, when asked, comes before the report: while it is up the
    // failed change is gone, and a change made meanwhile stands on its own.
    void databaseErrorReport_data()
    {
        // The same scenario runs once with the roll-back requested and once without.
        QTest::addColumn<bool>("rollback");
        QTest::newRow("with roll-back") << true;
        QTest::newRow("without") << false;
    }
    void databaseErrorReport()
    {
        QFETCH(bool, rollback);
        testsupport::TempHome home;
        // A fresh Database replaces any shared one, so each row starts from an empty file in its
        // own temporary home.
        Globals::DB = std::make_unique<platform::Database>();
        Globals::DB->DatabaseFile = platform::FolderItem(home.home() + QStringLiteral("/t.db"));
        QVERIFY(Globals::DB->CreateDatabaseFile());
        QVERIFY(Globals::DB->SQLExecute(QStringLiteral("CREATE TABLE t (a)")));
        // The table is committed so that a later roll-back cannot remove it.
        QVERIFY(Globals::DB->Commit());
        // Row 1 is left uncommitted; whether it is still there while the report is up shows
        // whether the roll-back ran first.
        QVERIFY(Globals::DB->SQLExecute(QStringLiteral("INSERT INTO t VALUES (1)")));
        // A statement on a missing table gives the error the report must show: SQLite's code 1 and
        // its message.
        QVERIFY(!Globals::DB->SQLExecute(QStringLiteral("INSERT INTO missing VALUES (1)")));

        // -1 means the answer callback never ran.
        int rowsWhileShown = -1;
        ModalAnswerer answerer;
        answerer.setAnswer([&](QWidget* w) {
            auto rs = Globals::DB->SQLSelect(QStringLiteral("SELECT count(*) AS n FROM t"));
            // The count is read while the report window is still open.
            rowsWhileShown = static_cast<int>(rs->Field(QStringLiteral("n")).IntegerValue());
            // The result set is released before the insert that follows.
            rs.reset();
            // A change of its own while the report is up, as a timer or another window could make.
            if (Globals::DB->SQLExecute(QStringLiteral("INSERT INTO t VALUES (2)")))
                Globals::DB->Commit();
            // Pressing OK closes the report, and only then does DisplayDatabaseError return.
            ModalAnswerer::press(w, QStringLiteral("btnOk"));
        });
        Globals::DisplayDatabaseError(rollback);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].className, QStringLiteral("NotifyBoxWindow"));
        QVERIFY(answerer.seen[0].texts.contains(QStringLiteral("Database error: 1\nno such table: missing")));
        // With the roll-back, row 1 is already gone while the report is shown (0 rows); without
        // it, row 1 is still pending (1 row).
        QCOMPARE(rowsWhileShown, rollback ? 0 : 1);
        // Without the earlier roll-back, the Commit made inside the answer stored row 1 together
        // with row 2, so this roll-back finds nothing left to undo.
        Globals::DB->Rollback();
        // A second connection sees only what was committed to the file: "2" with the roll-back,
        // "1,2" without.
        testsupport::OtherConnection other(home.home() + QStringLiteral("/t.db"));
        QCOMPARE(other.rows(QStringLiteral("SELECT group_concat(a) FROM t ORDER BY a")).value(0).value(0),
                 rollback ? QStringLiteral("2") : QStringLiteral("1,2"));
        // The shared database is cleared so it does not reach later tests.
        Globals::DB.reset();
    }

    void helpWithoutTheManual()
    {
        testsupport::TempHome home;
        testsupport::AppFolder folder;
        // With the manual deleted, help must not call the opener at all.
        QVERIFY(QFile::remove(folder.resources() + QStringLiteral("/help.pdf")));
        testsupport::FakeDesktop desktop(0);
        ModalAnswerer answerer;
        Globals::DoHelp();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].className, QStringLiteral("NotifyWindow"));
        QVERIFY(answerer.seen[0].texts.contains(QStringLiteral("User manual was not found, it is missing.")));
        // Waiting until the fake desktop is idle means a late launch would still show up in
        // opened().
        QVERIFY(testsupport::waitFor([] { return testsupport::FakeDesktop::idle(); }));
        QCOMPARE(desktop.opened(), QStringList());
    }

    // The manual opens in the desktop's PDF viewer, started detached with the
    // file; here the viewer is a script that writes down what it was given.
    void helpOpensTheDesktopsPdfViewer()
    {
        testsupport::TempHome home;
        testsupport::AppFolder folder;
        const QString marker = home.home() + QStringLiteral("/viewer got");
        const QString script = home.home() + QStringLiteral("/my viewer.sh");
        // The script writes its first argument to a file beside itself; its path holds a space,
        // and the Exec line quotes it, so the launch must keep it as one word.
        testsupport::writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/viewer got\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        testsupport::writeFile(home.dataHome() + QStringLiteral("/applications/test-viewer.desktop"),
                               "[Desktop Entry]\nType=Application\nName=Viewer\nMimeType=application/pdf;\n"
                               "Exec=\"" + script.toUtf8() + "\" %f\n");
        // mimeapps.list makes the test viewer the default for application/pdf.
        testsupport::writeFile(home.configHome() + QStringLiteral("/mimeapps.list"),
                               "[Default Applications]\napplication/pdf=test-viewer.desktop\n");
        ModalAnswerer answerer;
        Globals::DoHelp();
        // The viewer is started detached, so its marker file is polled for rather than expected at
        // once.
        QVERIFY(testsupport::waitFor([&] { return QFile::exists(marker); }));
        QCOMPARE(testsupport::readFile(marker), (folder.resources() + QStringLiteral("/help.pdf")).toUtf8());
        QVERIFY(answerer.seen.isEmpty());
    }

    // Nothing that could open the manual: the desktop's PDF viewer missing or
    // unable to start, and its opener failing. The user is told, once.
    void helpTellsWhenNothingOpensIt_data()
    {
        // viewer names the desktop entry made default for PDF (empty for none), openerStatus is
        // the fake opener's exit code, calls lists the programs expected to run in order, and told
        // says whether the failure message is expected.
        QTest::addColumn<QByteArray>("viewer");
        QTest::addColumn<int>("openerStatus");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("told");
        QTest::newRow("no viewer, opener fails") << QByteArray() << 3 << QStringList{"xdg-open"} << true;
        QTest::newRow("no viewer, opener opens") << QByteArray() << 0 << QStringList{"xdg-open"} << false;
        QTest::newRow("viewer cannot start, opener fails") << QByteArray("broken.desktop") << 4
                                                           << QStringList{"xdg-open"} << true;
        // When the viewer starts, the opener is never run, even though it would have failed with
        // 3.
        QTest::newRow("viewer starts") << QByteArray("viewer.desktop") << 3 << QStringList{"viewer"} << false;
    }
    void helpTellsWhenNothingOpensIt()
    {
        QFETCH(QByteArray, viewer);
        QFETCH(int, openerStatus);
        QFETCH(QStringList, calls);
        QFETCH(bool, told);
        testsupport::TempHome home;
        testsupport::AppFolder folder;
        testsupport::FakeDesktop desktop(openerStatus, viewer);
        const QString apps = desktop.dataDir() + QStringLiteral("/applications/");
        testsupport::writeFile(apps + QStringLiteral("viewer.desktop"),
                               "[Desktop Entry]\nType=Application\nName=V\nExec=" + desktop.bin().toUtf8() + "/viewer %f\n");
        // broken.desktop points at a program that does not exist in the fake bin folder, so its
        // launch fails and help falls back to the opener.
        testsupport::writeFile(apps + QStringLiteral("broken.desktop"),
                               "[Desktop Entry]\nType=Application\nName=B\nExec=" + desktop.bin().toUtf8() + "/gone %f\n");
        const QString manual = folder.resources() + QStringLiteral("/help.pdf");

        ModalAnswerer answerer;
        Globals::DoHelp();
        // Waits until the expected number of launches is recorded and nothing is still running.
        QVERIFY(testsupport::waitFor([&] { return desktop.opened().size() == calls.size() && desktop.idle(); }));
        // Pending events run before the messages are checked.
        QCoreApplication::processEvents();
        QStringList expected;
        for (const QString& program : calls)
            expected << program + QLatin1Char(' ') + manual;
        QCOMPARE(desktop.opened(), expected);
        // Rows where told is false pass an empty text.
        QVERIFY(testsupport::toldAfterOpening(answerer, told ? QStringLiteral("Unable to open the user manual.") : QString()));
    }

    // A message that comes while another is up waits its turn: the manual's
    // opener fails while the print message is on screen, and each text is
    // read and answered on its own.
    void aSecondMessageWaitsForTheFirst()
    {
        testsupport::TempHome home;
        testsupport::AppFolder folder;
        // The opener keeps waiting until this file exists.
        const QString go = home.home() + QStringLiteral("/go");
        // The opener fails only once the test says so.
        testsupport::FakeDesktop desktop(
            4, {}, "0; while [ ! -e '" + QFile::encodeName(go) + "' ]; do sleep 0.05; done");
        const QString print = QStringLiteral("There are no shortcuts to print, you must have some available in the list.");
        const QString manual = QStringLiteral("Unable to open the user manual.");
        // Help starts the opener, which stays blocked until go is written.
        Globals::DoHelp();

        QStringList answeredOver;  // what each window said when its OK was pressed
        QTimer later;
        ModalAnswerer answerer;
        answerer.setAnswer([&](QWidget* w) {
            // Any window after the first, or any shown after go exists, is answered at once with
            // its sentences recorded.
            if (!answeredOver.isEmpty() || QFile::exists(go)) {
                answeredOver << ModalAnswerer::textsOf(w).filter(QStringLiteral("."));
                ModalAnswerer::press(w, QStringLiteral("btnOk"));
                return;
            }
            // Kept up until the opener's failure is waiting to be shown.
            testsupport::writeFile(go, "");
            // QPointer turns null if the first window is deleted, so the timer never presses OK on
            // a dead window.
            QPointer<QWidget> first(w);
            later.callOnTimeout([&, first] {
                // The first window stays up until ModalDepth reports at least two, the second
                // message being counted while the first is still on screen.
                if (platform::ModalDepth() < 2 || !first)
                    return;
                later.stop();
                answeredOver << ModalAnswerer::textsOf(first).filter(QStringLiteral("."));
                ModalAnswerer::press(first, QStringLiteral("btnOk"));
            });
            later.start(20);
        });
        // The print message is the first modal window and starts the chain of answers.
        Globals::ErrorMsg(print);
        QVERIFY(testsupport::waitFor([&] { return desktop.idle() && answerer.seen.size() >= 2; }));
        // The print message must be answered before the manual's failure, never the other way
        // round.
        QCOMPARE(answeredOver, (QStringList{print, manual}));
        QCOMPARE(answerer.seen.size(), 2);
        QVERIFY(answerer.seen[0].texts.contains(print));
        QVERIFY(answerer.seen[1].texts.contains(manual));
        // Once both windows are closed, no modal window is left open.
        QCOMPARE(platform::ModalDepth(), 0);
    }

    // The opener's answer is awaited with the window live; one still running
    // after the patience is showing the manual, whatever it says later.
    void helpAwaitsTheOpenerWithoutBlocking_data()
    {
        QTest::addColumn<int>("patience");
        QTest::addColumn<bool>("told");
        // With ten seconds of patience the opener's failure (status 3) arrives in time and is
        // reported; with 200 milliseconds it is still running when the patience ends, so no
        // message is shown.
        QTest::newRow("answers in time") << 10000 << true;
        QTest::newRow("outlasts the patience") << 200 << false;
    }
    void helpAwaitsTheOpenerWithoutBlocking()
    {
        QFETCH(int, patience);
        QFETCH(bool, told);
        testsupport::TempHome home;
        testsupport::AppFolder folder;
        testsupport::FakeDesktop desktop(3, {}, "1");
        // The patience stays set until it is put back to 0 below.
        platform::TestSeams::SetOpenerPatience(patience);
        ModalAnswerer answerer;
        // The event loop keeps turning while the opener takes its second.
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        // Each tick records the longest time since the previous tick; if DoHelp blocked the event
        // loop while the opener ran, this gap would grow to about the opener's running time.
        ticker.callOnTimeout([&] {
            longestGap = std::max(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        ticker.start(20);
        Globals::DoHelp();
        // DoHelp returns within 500 milliseconds even though the opener runs longer.
        QVERIFY(clock.elapsed() < 500);
        QVERIFY(answerer.seen.isEmpty());
        QVERIFY(testsupport::waitFor([&] { return desktop.idle(); }));
        ticker.stop();
        // The time since the last tick counts too, in case the loop stalled at the very end.
        longestGap = std::max(longestGap, clock.elapsed() - last);
        // Ticks are due every 20 milliseconds, so a gap of 700 milliseconds or more means the loop
        // was held up.
        QVERIFY2(longestGap < 700, QByteArray::number(longestGap).constData());
        // A short wait gives a late answer time to arrive, so the second row shows that no message
        // comes afterwards either.
        QTest::qWait(100);
        platform::TestSeams::SetOpenerPatience(0);
        QCOMPARE(desktop.opened().size(), 1);
        QCOMPARE(answerer.seen.size(), told ? 1 : 0);
    }
};

// QTEST_MAIN creates the application object and runs every slot; the .moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(SharedTest)
#include "tst_shared.moc"
