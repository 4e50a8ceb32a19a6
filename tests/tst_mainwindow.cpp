// The main window, its list and the status-bar menu, through the real window
// over a real store.
#include "app/App.h"
#include "app/Categories.h"
#include "app/Globals.h"
#include "app/SupPrefs.h"
#include "platform/TestSeams.h"
#include "platform/desktop/StatusItem.h"
#include "platform/storage/Database.h"
#include "platform/storage/FolderItem.h"
#include "platform/widgets/Graphics.h"
#include "platform/widgets/MenuDispatch.h"
#include "platform/widgets/TextScale.h"
#include "platform/widgets/Window.h"
#include "tests/support/CpuClock.h"
#include "tests/support/InProcessApp.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/OtherConnection.h"
#include "windows/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLocale>
#include <QTextBlock>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QHeaderView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <sqlite3.h>
#include <chrono>
#include <memory>
#include <thread>

using testsupport::ModalAnswerer;
using testsupport::OtherConnection;

namespace {

// Eight shortcuts over four categories; three are flagged for the menu.
const QByteArray fixture = R"(
[Dock
>Alpha one
:⌘A
^True
%True
?first note	second line
>Beta's two
:⌘B
^False
%False
?
[Personal
>100% sure
:^C
^True
?
>under_score
:^D
^False
%True
?
[personal
>lower case personal
:^E
%False
?
[iCal
>Gamma
:⌘G
^True
?
>Delta
:⌘H
^False
?
[Mail
>Epsilon & more
:⌘E
?
)";

// Preferences as the app reads them, one key=value per line. Tests derive variants by replacing
// the bytes "Idx=-1" or "Filter=0", so those exact substrings must stay. ShowOnStart=False keeps
// the window hidden after start-up, which is why most slots call showMainWindow() themselves.
// Filter=0 is the first row of the filter popup, which shows every row, and Idx=-1 selects no row.
const QByteArray defaultPrefs = "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=True\nColourIcon=True\n"
                                "Filter=0\nIdx=-1\nPrint=0\n";

}  // namespace

// Each slot drives the real MainWindow of an app started in this process. init() lays out a fresh
// home whose store comes from the fixture, the slot calls start() or startApp() and acts on
// widgets through real events or their setters, and cleanup() tears it all down. The helpers read
// both what the user sees (list cells, status-menu texts) and, through connections of their own,
// what the database file holds, so each check can compare the two.
class MainWindowTest : public QObject, testsupport::InProcessApp {
    Q_OBJECT

    platform::Listbox* list() const { return w()->Listbox1(); }

    // Writes the preferences file before startApp() reads it. A null array skips the write and
    // leaves whatever file the home already has. A QVERIFY failing here returns from this helper
    // only: QTest still records the failure, but the caller goes on to start the app.
    void start(const QByteArray& prefs = defaultPrefs)
    {
        if (!prefs.isNull())
            QVERIFY(testsupport::writeFile(home->prefsFile(), prefs));
        startApp();
    }

    // Reads one column's cell texts in the order the list shows them now, so a sort or a filter
    // changes the result. In these slots column 0 is the description, 1 the shortcut, 2 the
    // category, and 3 and 4 the "M" and "F" boxes.
    QStringList column(int c) const
    {
        QStringList texts;
        for (int r = 0; r < list()->ListCount(); ++r)
            texts << list()->Cell(r, c);
        return texts;
    }

    // The menu's lines as the menu is given them: a "&" written in a
    // description must reach it doubled, or it would mark an access key.
    QStringList statusMenu() const
    {
        // Separators come back as "-" and disabled actions carry " (off)", so a flagged shortcut
        // reads "Alpha one = ⌘A (off)" while the two commands read plain.
        QStringList texts;
        for (QAction* a : app->menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : " (off)"));
        return texts;
    }

    // Returns -1 when no shown row has that description; with duplicates, the first shown row
    // wins.
    int rowOf(const QString& description) const { return column(0).indexOf(description); }

    // What another program reads in the store: a column of one row, and the
    // status-bar menu that the stored flags call for, its texts as the menu
    // takes them ("&" doubled, so that it shows as itself).
    QString stored(const char* field, const QString& description) const
    {
        // The field is spliced into the SELECT unquoted, so callers may pass any expression, such
        // as "count(*)" or "typeof(MenuBar) || ':' || MenuBar". The description is quoted by
        // doubling each apostrophe: "Beta's two" goes in as 'Beta''s two'.
        OtherConnection other(home->databaseFile());
        QString quoted = description;
        quoted.replace(QLatin1Char('\''), QLatin1String("''"));
        return other.value(QStringLiteral("SELECT %1 FROM Jottle WHERE Description = '%2'")
                               .arg(QLatin1String(field), quoted));
    }
    QStringList storedMenu() const
    {
        OtherConnection other(home->databaseFile());
        // The expected menu, built from the file: the two commands, a separator only when some row
        // is flagged, then each flagged row in ID order with " (off)". "Epsilon & more" becomes
        // "Epsilon && more = ⌘E (off)". Only rows whose MenuBar equals 1 in SQL are listed, so
        // this matches the app's menu where flags hold 1 or 0, as a toggle writes them.
        QStringList texts{QStringLiteral("Show Skeldrake"), QStringLiteral("Quit")};
        const QList<QStringList> rows =
            other.rows(QStringLiteral("SELECT Description, Shortcut FROM Jottle WHERE MenuBar = 1 ORDER BY ID"));
        if (!rows.isEmpty())
            texts << QStringLiteral("-");
        for (const QStringList& row : rows)
            texts << QString(row[0]).replace(QLatin1Char('&'), QStringLiteral("&&")) + QStringLiteral(" = ") + row[1]
                         + QStringLiteral(" (off)");
        return texts;
    }

    // The first action of the row's contextual menu is "Delete". It must be enabled before the
    // click at its centre, which runs it.
    void chooseDelete(int row)
    {
        contextMenuOn(row, [](QMenu* m) {
            QAction* remove = m->actions().first();
            QVERIFY(remove->isEnabled());
            QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(remove).center());
        });
    }

    // Writes one flag through the app's own connection and commits it, so another connection sees
    // it at once. The column name is spliced in; the value and the description are bound.
    void setFlag(const QString& description, const char* column, int value)
    {
        QVERIFY(Globals::DB->SQLExecute(QStringLiteral("UPDATE Jottle SET %1 = ? WHERE Description = ?").arg(QLatin1String(column)),
                                        {value, description}));
        QVERIFY(Globals::DB->Commit());
    }

    // Scrolling first matters: visualRect() of a row outside the view lies outside the viewport,
    // and a click there would miss the cell.
    void clickCell(int row, int column, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {})
    {
        list()->scrollTo(list()->Model()->index(row, column));
        const QRect cell = list()->visualRect(list()->Model()->index(row, column));
        QTest::mouseClick(list()->viewport(), button, modifiers, cell.center());
    }

    // A real click in the middle of a column's heading.
    void clickHeading(int column)
    {
        // Checking that the point maps back to this logical section catches hidden or narrow
        // sections, where the computed middle could fall on a neighbour.
        QHeaderView* header = list()->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QCOMPARE(header->logicalIndexAt(at), column);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // A value as the database file holds it, read through a connection of
    // its own: -1 when there is no such row.
    int stored(const QString& description, const QString& field) const
    {
        // Unlike the text overload, this one opens a platform::Database of its own. It returns -2
        // when it cannot connect, -1 when no row matches, and otherwise the field read as a
        // boolean, 1 or 0. A QString first argument picks this overload; a const char* one picks
        // the other.
        platform::Database other;
        other.DatabaseFile = platform::FolderItem(home->databaseFile());
        if (!other.Connect())
            return -2;
        auto rs = other.SQLSelect(QStringLiteral("SELECT * FROM Jottle WHERE Description = ?"), {description});
        if (!rs || rs->AtEnd())
            return -1;
        return rs->Field(field).BooleanValue() ? 1 : 0;
    }
    // MenuBar serves only as a probe. Any result from 0 up means the row exists, while -1 (no row)
    // and -2 (no connection) both read as absent.
    bool storedRow(const QString& description) const { return stored(description, QStringLiteral("MenuBar")) >= 0; }

    // Right-clicks a row and answers its contextual menu.
    void contextMenuOn(int row, std::function<void(QMenu*)> answer)
    {
        // The answer is queued before the click because the right-click opens the menu in a nested
        // event loop that blocks until the menu closes. The timer fires inside that loop 100 ms
        // later. `seen` proves the menu opened at all, and closing a menu that `answer` left open
        // lets the click return.
        bool seen = false;
        QTimer::singleShot(100, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QCOMPARE(menu->objectName(), QStringLiteral("ListContextMenu"));
            seen = true;
            answer(menu);
            if (menu->isVisible())
                menu->close();
        });
        // The press and release land in the middle of the row's first cell.
        const QRect cell = list()->visualRect(list()->Model()->index(row, 0));
        QTest::mousePress(list()->viewport(), Qt::RightButton, {}, cell.center());
        QTest::mouseRelease(list()->viewport(), Qt::RightButton, {}, cell.center());
        QVERIFY(seen);
    }

private slots:
    void init()
    {
        // Each slot gets a fresh home with the fixture as its data. The available-screen seam is
        // reset because frameIsRestored and storedSizeGrowsWithTheFont set it, and a later slot
        // must not inherit their area.
        makeHome(fixture);
        platform::TestSeams::SetAvailableScreenArea({});
    }

    void cleanup() { tearDown(); }

    // Start-up restores the frame from the preferences, then brings the
    // whole frame onto the screen's available area as far as its size
    // allows; a frame that fits stays where it was. `atTop`: the frame's top
    // edge is the area's, so the stored area starts a menu bar below it.
    void frameIsRestored_data()
    {
        // Each row gives the preferences, the available area, the expected Bounds() and atTop. On
        // the 1280 x 778 area, X=1280 with W=600 moves back to 1280 - 600 = 680, and Y=778 with
        // H=400 to 778 - 400 = 378. X=1281, one past the edge, is centred instead. W=1281 does not
        // fit, so the size falls back to 500 x 300 at the stored place. Letters read as 0, while
        // values beyond int act as if absent.
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<bool>("atTop");
        // The area shared by most rows; the panel, dock and scale rows give their own.
        const QRect screen(0, 0, 1280, 778);
        QTest::newRow("first-run values") << QByteArray("X=-1\nY=-1\nW=680\nH=450\n") << screen
                                          << QRect(300, 153, 680, 450) << false;
        QTest::newRow("no frame preferences") << QByteArray("Filter=0\n") << screen << QRect(300, 153, 500, 300) << false;
        QTest::newRow("fits: stays where it was") << QByteArray("X=680\nY=378\nW=600\nH=400\n") << screen
                                                  << QRect(680, 378, 600, 400) << false;
        QTest::newRow("X at the available width") << QByteArray("X=1280\nY=40\nW=600\nH=400\n") << screen
                                                  << QRect(680, 40, 600, 400) << false;
        QTest::newRow("Y at the available height") << QByteArray("X=10\nY=778\nW=600\nH=400\n") << screen
                                                   << QRect(10, 378, 600, 400) << false;
        QTest::newRow("W as wide as the screen") << QByteArray("X=0\nY=46\nW=1280\nH=400\n") << screen
                                                 << QRect(0, 46, 1280, 400) << false;
        QTest::newRow("H as tall as the screen") << QByteArray("X=5\nY=0\nW=600\nH=778\n") << screen
                                                 << QRect(5, 0, 600, 778) << true;
        QTest::newRow("one more is centred") << QByteArray("X=1281\nY=779\nW=600\nH=400\n") << screen
                                             << QRect(300, 153, 600, 400) << false;
        QTest::newRow("too wide and too tall") << QByteArray("X=5\nY=46\nW=1281\nH=779\n") << screen
                                               << QRect(5, 46, 500, 300) << false;
        QTest::newRow("letters") << QByteArray("X=left\nY=top\nW=600\nH=400\n") << screen << QRect(0, 0, 600, 400)
                                 << true;
        QTest::newRow("Y near 0") << QByteArray("X=100\nY=3\nW=600\nH=400\n") << screen << QRect(100, 0, 600, 400)
                                  << true;
        QTest::newRow("Y not a number") << QByteArray("X=100\nY=nan\nW=600\nH=400\n") << screen
                                        << QRect(100, 0, 600, 400) << true;
        // Quit at 1200,600 on a 1920 x 1080 screen, started on 1280 x 800
        // with a panel at the top.
        QTest::newRow("from a larger screen") << QByteArray("X=1200\nY=600\nW=680\nH=450\n")
                                              << QRect(0, 24, 1280, 776) << QRect(600, 350, 680, 450) << false;
        QTest::newRow("under a top panel") << QByteArray("X=200\nY=10\nW=680\nH=450\n") << QRect(0, 24, 1280, 776)
                                           << QRect(200, 24, 680, 450) << true;
        QTest::newRow("beside a left dock") << QByteArray("X=10\nY=100\nW=680\nH=450\n") << QRect(64, 0, 1216, 800)
                                            << QRect(64, 100, 680, 450) << false;
        // The default place on 1920 x 1200, started at twice the scale.
        QTest::newRow("the display's scale grown") << QByteArray("X=620\nY=364\nW=680\nH=450\n")
                                                   << QRect(0, 0, 960, 600) << QRect(280, 150, 680, 450) << false;
        // No edge of the frame may overflow on the way (the sanitizer run
        // reports it).
        QTest::newRow("int maximum") << QByteArray("X=2147483647\nY=2147483647\nW=2147483647\nH=2147483647\n")
                                     << screen << QRect(300, 153, 500, 300) << false;
        QTest::newRow("int minimum") << QByteArray("X=-2147483648\nY=-2147483648\nW=-2147483648\nH=-2147483648\n")
                                     << screen << QRect(300, 153, 500, 300) << false;
        QTest::newRow("beyond int") << QByteArray("X=99999999999\nY=47\nW=640\nH=99999999999\n") << screen
                                    << QRect(300, 47, 640, 300) << false;
    }
    void frameIsRestored()
    {
        QFETCH(QByteArray, prefs);
        QFETCH(QRect, area);
        QFETCH(QRect, frame);
        QFETCH(bool, atTop);
        // The seam must be set before start(), since start-up places the frame. ShowOnStart=False
        // is appended so the window shows only after its frame is set.
        platform::TestSeams::SetAvailableScreenArea(area);
        start(prefs + "ShowOnStart=False\n");
        QVERIFY(!w()->isVisible());
        w()->show();
        // The frame's height minus the client height is the title bar and borders. Rows marked
        // atTop expect the client top one such bar below the area's top, so the expected rect is
        // moved down by it.
        const int bar = w()->frameGeometry().height() - w()->Bounds().height();
        QVERIFY(bar > 0);
        if (atTop)
            frame.moveTop(area.top() + bar);
        QCOMPARE(w()->Bounds(), frame);
        // Containment is required only when the whole frame's height fits in the area.
        if (w()->frameGeometry().height() <= area.height())
            QVERIFY(area.contains(w()->frameGeometry()));
        QVERIFY(!w()->FirstTimeShow);
        QVERIFY(w()->KxSearchField1()->LiveSearch);
        QCOMPARE(w()->windowTitle(), QStringLiteral("Skeldrake"));
    }

    // The stored size is in the layout's units: a raised desktop font grows
    // it with the layout, and the same preferences serve either font.
    void storedSizeGrowsWithTheFont()
    {
        // Raising the application font to 15 points makes the window's Scale() exceed 1.5. The
        // guard restores the usual font even when a QVERIFY returns early, so later slots lay out
        // as usual.
        const QFont usual = QApplication::font();
        const auto restore = qScopeGuard([usual] { QApplication::setFont(usual); });
        QFont raised = usual;
        raised.setPointSize(15);
        QApplication::setFont(raised);
        platform::TestSeams::SetAvailableScreenArea({0, 0, 1920, 1200});
        start("X=40\nY=50\nW=680\nH=450\nShowOnStart=False\n");
        const double r = w()->Scale();
        QVERIFY(r > 1.5);
        w()->show();
        // On screen the stored 680 x 450 is multiplied by r. Closing divides the sizes by r again,
        // so an untouched window stores exactly 680 and 450.
        QCOMPARE(w()->Bounds(), QRect(40, 50, platform::Scaled(680, r), platform::Scaled(450, r)));
        QVERIFY(!w()->close());
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("W")), QStringLiteral("680"));
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("H")), QStringLiteral("450"));

        w()->show();
        // After a resize to 1000 x 600, the stored values are those sizes divided by r and
        // rounded. With r = 2 they would be 500 and 300.
        w()->setBounds({40, 50, 1000, 600});
        QVERIFY(!w()->close());
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("W")), QString::number(qRound(1000 / r)));
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("H")), QString::number(qRound(600 / r)));
    }

    void closeBoxSavesAndHides()
    {
        start();
        showMainWindow();
        w()->setBounds({40, 50, 610, 420});
        // Row 2 is selected again after the filter is set, so the saved Idx is 2 whatever that
        // setter does to the selection.
        list()->setSelected(2, true);
        w()->pmFilter()->setListIndex(0);
        list()->setSelected(2, true);
        QVERIFY(!w()->close());  // refused: the window lives on, hidden
        QVERIFY(!w()->isVisible());
        QVERIFY(!w()->IsClosed());
        // The refused close writes the frame, the selected row and the filter, although nothing
        // quits.
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("X")), QStringLiteral("40"));
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("Y")), QStringLiteral("50"));
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("W")), QStringLiteral("610"));
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("H")), QStringLiteral("420"));
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("Idx")), QStringLiteral("2"));
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("Filter")), QStringLiteral("0"));

        // Shown again: the same window, list and selection.
        w()->show();
        QCOMPARE(list()->ListIndex(), 2);
        QCOMPARE(list()->ListCount(), 8);
    }

    // Plain W and M reach the list as typing and leave the window up; with Control they hide it.
    // The preferences file is compared byte for byte, so hiding this way must not write it at all.
    void controlWAndMHideWithoutSaving()
    {
        start();
        showMainWindow();
        const QByteArray before = testsupport::readFile(home->prefsFile());
        for (Qt::Key key : {Qt::Key_W, Qt::Key_M}) {
            // The window is shown again on each pass, since the previous key hid it.
            showMainWindow();
            list()->setFocus();
            QTest::keyClick(list(), key);
            QVERIFY(w()->isVisible());
            QTest::keyClick(list(), key, Qt::ControlModifier);
            QVERIFY(!w()->isVisible());
        }
        QCOMPARE(testsupport::readFile(home->prefsFile()), before);
    }

    // App::Quit() saves the frame and the filter as the close box does, then disconnects the
    // store.
    void quittingSaves()
    {
        start();
        showMainWindow();
        w()->setBounds({70, 80, 640, 430});
        w()->pmFilter()->setListIndex(3);
        app->Quit(0);
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("X")), QStringLiteral("70"));
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("W")), QStringLiteral("640"));
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("Filter")), QStringLiteral("3"));
        QVERIFY(!Globals::DB->IsConnected());
    }

    // In store order the fixture reads Alpha one, Beta's two, 100% sure, under_score, lower case
    // personal, Gamma, Delta, Epsilon & more. The list groups rows by category ignoring case
    // (Dock, iCal, Mail, then both spellings of Personal) and keeps store order inside each group.
    // The search is a pattern: "0%s" reaches "100% sure" through the "%", and " one" keeps its
    // leading blank, so it finds only "Alpha one".
    void filterAndSearch_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("All") << "All" << "" << QStringList{"Alpha one", "Beta's two", "Gamma", "Delta", "Epsilon & more", "100% sure", "under_score", "lower case personal"};
        QTest::newRow("All, searched") << "All" << "a" << QStringList{"Alpha one", "Beta's two", "Gamma", "Delta", "lower case personal"};
        QTest::newRow("Favourites") << "Favourites" << "" << QStringList{"Alpha one", "under_score"};
        QTest::newRow("Favourites, searched") << "Favourites" << "score" << QStringList{"under_score"};
        QTest::newRow("the divider") << "-" << "" << QStringList{"Alpha one", "Beta's two", "Gamma", "Delta", "Epsilon & more", "100% sure", "under_score", "lower case personal"};
        QTest::newRow("a category") << "iCal" << "" << QStringList{"Gamma", "Delta"};
        QTest::newRow("a category, searched") << "iCal" << "elt" << QStringList{"Delta"};
        QTest::newRow("a quote is literal") << "All" << "Beta's" << QStringList{"Beta's two"};
        QTest::newRow("% is a wildcard") << "All" << "0%s" << QStringList{"100% sure"};
        QTest::newRow("_ is a wildcard") << "All" << "er_s" << QStringList{"under_score"};
        QTest::newRow("_ matches any one") << "All" << "a o" << QStringList{"Alpha one"};
        QTest::newRow("leading blank kept") << "All" << " one" << QStringList{"Alpha one"};
        QTest::newRow("nothing") << "All" << "zzz" << QStringList{};
    }
    void filterAndSearch()
    {
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(QStringList, rows);
        start();
        // The divider has no text to find it by.
        const int filterRow = filter == QLatin1String("-") ? 2 : w()->pmFilter()->findText(filter);
        QVERIFY(filterRow >= 0);
        // Selecting the popup row refills the list. UpdateList(-1) then refills with the search
        // text in place and no row selected, whatever setText() already did.
        w()->pmFilter()->setListIndex(filterRow);
        QCOMPARE(w()->pmFilter()->ListIndex(), filterRow);
        w()->KxSearchField1()->setText(search);
        w()->UpdateList(-1);
        QCOMPARE(column(0), rows);
        // Grouped by category the way a person reads them: "iCal" among the
        // capitals, both spellings of "Personal" together.
        QStringList categories = column(2);
        // A stable sort with a case-insensitive comparison leaves the column unchanged only if it
        // is already grouped. So "iCal" must sit between "Dock" and "Mail", and "personal" beside
        // "Personal".
        QStringList sorted = categories;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(categories, sorted);
    }

    // Letters match whatever their case and normalisation form; "%", "_" and
    // quotes keep their meaning. Case folding is simple: "ẞ" is "ß", but "ß"
    // is not "ss".
    void searchIgnoresCaseAndForm_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rows");
        // Three rows hold É or é, either composed (U+00E9, U+00C9) or as "e" followed by the
        // combining acute U+0301. Every spelling of "exposé" in either form and case finds all
        // three. Plain "expose" finds none, although the decomposed row starts with those very
        // letters, so matching compares composed forms. "ΟΔΌΣ" finds "Οδός" even though the stored
        // word ends in the final form "ς".
        const QString exposeComposed = QStringLiteral("Expos\u00e9");
        const QString exposeUpper = QStringLiteral("EXPOS\u00c9 ALL");
        const QString exposeDecomposed = QStringLiteral("Expose\u0301 desktop");
        const QStringList exposes{exposeComposed, exposeUpper, exposeDecomposed};
        QTest::newRow("lower finds capital umlaut") << "übersicht" << QStringList{"Übersicht öffnen"};
        QTest::newRow("capitals find lower umlaut") << "ÖFFNEN" << QStringList{"Übersicht öffnen"};
        QTest::newRow("capital accent") << "ACCENT É" << QStringList{"Type an accent é"};
        QTest::newRow("composed lower") << "expos\u00e9" << exposes;
        QTest::newRow("composed capital") << "EXPOS\u00c9" << exposes;
        QTest::newRow("decomposed lower") << "expose\u0301" << exposes;
        QTest::newRow("decomposed capital") << "EXPOSE\u0301" << exposes;
        QTest::newRow("plain e is not é, either form") << "expose" << QStringList{};
        QTest::newRow("_ is one é, either form") << "expos_" << exposes;
        QTest::newRow("% across letters") << "Ü%FFNEN" << QStringList{"Übersicht öffnen"};
        QTest::newRow("quote literal") << "L'ÉTÉ" << QStringList{"L'Été indien"};
        QTest::newRow("Cyrillic") << "ПРИВЕТ" << QStringList{"Привет мир"};
        QTest::newRow("Greek final sigma") << "ΟΔΌΣ" << QStringList{"Οδός"};
        QTest::newRow("sharp s") << "STRAẞE" << QStringList{"Straße"};
        QTest::newRow("ss is not sharp s") << "strasse" << QStringList{"Strasse"};
        QTest::newRow("ASCII capitals") << "TYPE AN" << QStringList{"Type an accent é"};
    }
    void searchIgnoresCaseAndForm()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, rows);
        QByteArray data = "[Dock\n";
        // Ten rows under one "Dock" category, each with shortcut ^A and no notes, replace the
        // Default file that the first start imports.
        for (const char* d : {"Übersicht öffnen", "Type an accent é", "Expos\u00e9", "EXPOS\u00c9 ALL",
                              "Expose\u0301 desktop", "L'Été indien", "Привет мир", "Οδός", "Straße", "Strasse"})
            data += QByteArray(">") + d + "\n:^A\n?\n";
        QVERIFY(testsupport::writeFile(folder->resources() + QStringLiteral("/Default"), data));
        start();
        // The store holds both forms of "é" as written.
        OtherConnection other(home->databaseFile());
        // 769 and 233 are U+0301 and U+00E9. One row holds the combining accent and three hold a
        // composed "é" ("Type an accent é", "Exposé", "L'Été indien"), so the import stored each
        // form as written.
        QCOMPARE(other.value(QStringLiteral("SELECT count(*) FROM Jottle WHERE instr(Description, char(769))")),
                 QStringLiteral("1"));
        QCOMPARE(other.value(QStringLiteral("SELECT count(*) FROM Jottle WHERE instr(Description, char(233))")),
                 QStringLiteral("3"));

        w()->KxSearchField1()->setText(search);
        w()->UpdateList(-1);
        QCOMPARE(column(0), rows);
    }

    // Flags written by hand or by another program: the list's boxes, the
    // "Favourites" filter and the status-bar menu read each value the same
    // way, and a toggle stores 1 or 0.
    void flagsReadTheSameEverywhere_data()
    {
        // Each value is spliced into the INSERT as written, so strings keep their quotes. Read as
        // set: any nonzero number, "True" in any case with blanks around it, and "1". Read as
        // clear: 0, NULL, "False", "", "0" and any other word, such as "yes".
        QTest::addColumn<QString>("value");  // as SQL
        QTest::addColumn<bool>("set");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("0.5") << "0.5" << true;
        QTest::newRow("'True'") << "'True'" << true;
        QTest::newRow("' true '") << "' true '" << true;
        QTest::newRow("'1'") << "'1'" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("NULL") << "NULL" << false;
        QTest::newRow("'False'") << "'False'" << false;
        QTest::newRow("''") << "''" << false;
        QTest::newRow("'0'") << "'0'" << false;
        QTest::newRow("'yes'") << "'yes'" << false;
    }
    void flagsReadTheSameEverywhere()
    {
        QFETCH(QString, value);
        QFETCH(bool, set);
        start();
        showMainWindow();
        {
            // The row goes in through another connection, out of the app's sight, and the refill
            // below must pick it up.
            OtherConnection other(home->databaseFile());
            other.rows(QStringLiteral("INSERT INTO Jottle (Description, Shortcut, Category, MenuBar, Favourite, Notes) "
                                      "VALUES ('Hand made', '^Z', 'Mail', %1, %1, '')")
                           .arg(value));
            QCOMPARE(other.value(QStringLiteral("SELECT count(*) FROM Jottle WHERE Description = 'Hand made'")),
                     QStringLiteral("1"));
        }
        const QString line = QStringLiteral("Hand made = ^Z (off)");
        w()->UpdateList(-1);
        const int row = rowOf(QStringLiteral("Hand made"));
        QVERIFY(row >= 0);
        QCOMPARE(list()->CellCheck(row, 3), set);
        QCOMPARE(list()->CellCheck(row, 4), set);
        // The status menu lists the row exactly when its MenuBar value reads as set.
        QCOMPARE(statusMenu().contains(line), set);

        w()->pmFilter()->setListIndex(w()->pmFilter()->findText(QStringLiteral("Favourites")));
        QCOMPARE(column(0).contains(QStringLiteral("Hand made")), set);
        // Favourites lists the fixture's two favourites, plus "Hand made" when its value reads as
        // set.
        QCOMPARE(column(0).size(), set ? 3 : 2);  // beside "Alpha one" and "under_score"
        QCOMPARE(statusMenu().contains(line), set);

        // A toggle writes the opposite as a number, whatever was there.
        w()->pmFilter()->setListIndex(0);
        // The row is looked up again because switching back to the first filter row reorders the
        // list.
        const int shown = rowOf(QStringLiteral("Hand made"));
        clickCell(shown, 3);
        QCOMPARE(list()->CellCheck(shown, 3), !set);
        // typeof() tells an integer from text such as '0' or 'False', so "integer:0" proves that
        // the toggle wrote a number.
        QCOMPARE(stored("typeof(MenuBar) || ':' || MenuBar", QStringLiteral("Hand made")),
                 set ? QStringLiteral("integer:0") : QStringLiteral("integer:1"));
        QCOMPARE(statusMenu().contains(line), !set);
    }

    // A flagged row shows on one row of the tray menu: a tab neither splits it
    // nor reaches the shortcut column, and a long one is cut in its middle,
    // keeping its start and its shortcut.
    void trayLinesKeepToOneRow_data()
    {
        // An empty `shown` means the line must be cut; the other rows must read exactly as given.
        // A tab in a description or a shortcut becomes a blank.
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("shown");  // empty: cut
        const QString longest = QStringLiteral("Move the insertion point to the end of the next paragraph");
        QTest::newRow("as long as the shipped ones") << longest << "^⌥⇧⌘↓" << longest + QStringLiteral(" = ^⌥⇧⌘↓");
        QTest::newRow("tab in the description") << "Tab\there" << "^T" << "Tab here = ^T";
        QTest::newRow("tab in the shortcut") << "Tabbed" << "^\tT" << "Tabbed = ^ T";
        QTest::newRow("very long") << QStringLiteral("Start ") + QString(2000, QLatin1Char('x')) << "⌘K" << "";
    }
    void trayLinesKeepToOneRow()
    {
        QFETCH(QString, description);
        QFETCH(QString, shortcut);
        QFETCH(QString, shown);
        start();
        {
            OtherConnection other(home->databaseFile());
            other.rows(QStringLiteral("INSERT INTO Jottle (Description, Shortcut, Category, MenuBar, Favourite, Notes) "
                                      "VALUES ('%1', '%2', 'Mail', 1, 0, '')")
                           .arg(description, shortcut));
        }
        w()->UpdateList(-1);
        QAction* line = nullptr;
        // The action is found by the first three characters of its description, and the last such
        // action wins. No fixture line starts like these descriptions.
        for (QAction* a : app->menu->actions()) {
            if (a->text().startsWith(description.left(3)))
                line = a;
        }
        QVERIFY(line);
        QVERIFY(!line->text().contains(QLatin1Char('\t')));
        if (!shown.isEmpty()) {
            QCOMPARE(line->text(), shown);
            return;
        }
        // A cut line keeps its start and its end with the shortcut, joins them with "…" (U+2026),
        // and is at most 80 average characters wide in the menu's font.
        QVERIFY(line->text().startsWith(QStringLiteral("Start xxx")));
        QVERIFY(line->text().endsWith(QStringLiteral("xxx = ⌘K")));
        QVERIFY(line->text().contains(QChar(0x2026)));
        const QFontMetrics metrics(app->menu->font());
        QVERIFY(metrics.horizontalAdvance(line->text()) <= 80 * metrics.averageCharWidth());
    }

    // Typed text filters at once. Escape empties the field and brings back all eight rows.
    void searchFieldDrivesTheList()
    {
        start();
        showMainWindow();
        KxSearchField* field = w()->KxSearchField1();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("gam"));
        QCOMPARE(column(0), QStringList{"Gamma"});
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(list()->ListCount(), 8);
        QVERIFY(field->Text().isEmpty());

        // Changing the filter clears the search.
        QTest::keyClicks(field, QStringLiteral("del"));
        QCOMPARE(list()->ListCount(), 1);
        // Choosing "Dock" both empties the search and filters by that category.
        w()->pmFilter()->setListIndex(w()->pmFilter()->findText(QStringLiteral("Dock")));
        QVERIFY(field->Text().isEmpty());
        QCOMPARE(column(0), (QStringList{"Alpha one", "Beta's two"}));
    }

    // Whatever changes the search text, the list follows it, refilled once:
    // also the changes that start no search.
    void everyTextChangeRefillsTheListOnce_data()
    {
        // Each row types `typed`, sets a selection inside the field, then makes one change through
        // `action`; `text` and `rows` are what the field and the list must show after it.
        // "Backspace" removes the "z" before the caret at 4, "forward Delete" the one after the
        // caret at 0, and a pasted line break arrives as a blank, giving "a o".
        QTest::addColumn<QString>("typed");     // typed first, with the list following
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLen");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");      // the field's text afterwards
        QTest::addColumn<QStringList>("rows");
        const QStringList all{"Alpha one", "Beta's two", "Gamma", "Delta", "Epsilon & more", "100% sure", "under_score", "lower case personal"};
        const QStringList gamma{"Gamma"};
        QTest::newRow("typed") << "ga" << 2 << 0 << "key m" << "gam" << gamma;
        QTest::newRow("Backspace") << "gamz" << 4 << 0 << "key Backspace" << "gam" << gamma;
        QTest::newRow("forward Delete") << "zgam" << 0 << 0 << "key Delete" << "gam" << gamma;
        QTest::newRow("Escape") << "gam" << 3 << 0 << "key Escape" << "" << all;
        QTest::newRow("Paste") << "" << 0 << 0 << "EditPaste" << "gam" << gamma;
        QTest::newRow("Paste over a same-length selection") << "zzz" << 0 << 3 << "EditPaste" << "gam" << gamma;
        QTest::newRow("Paste with a line break") << "" << 0 << 0 << "EditPaste, two lines" << "a o" << QStringList{"Alpha one"};
        QTest::newRow("Cut") << "zgam" << 0 << 1 << "EditCut" << "gam" << gamma;
        QTest::newRow("Edit Delete") << "zgam" << 0 << 1 << "EditClear" << "gam" << gamma;
        QTest::newRow("drop") << "zz" << 2 << 0 << "drop" << "gam" << gamma;
        QTest::newRow("recent search") << "zz" << 2 << 0 << "recent search" << "gam" << gamma;
        QTest::newRow("cancel button") << "gam" << 3 << 0 << "cancel button" << "" << all;
        QTest::newRow("filter change") << "gam" << 3 << 0 << "filter iCal" << "" << QStringList{"Gamma", "Delta"};
    }
    void everyTextChangeRefillsTheListOnce()
    {
        QFETCH(QString, typed);
        QFETCH(int, selStart);
        QFETCH(int, selLen);
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        start();
        showMainWindow();
        KxSearchField* field = w()->KxSearchField1();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, typed);
        field->setSelStart(selStart);
        field->setSelLen(selLen);
        QCoreApplication::processEvents();

        // The spy starts only now, so refills caused by typing `typed` are not counted. Every
        // change below must reset the model exactly once.
        QSignalSpy refills(list()->Model(), &QAbstractItemModel::modelReset);
        if (action.startsWith(QLatin1String("key "))) {
            const QString key = action.mid(4);
            QTest::keyClick(field, key == QLatin1String("Backspace") ? Qt::Key_Backspace
                                   : key == QLatin1String("Delete")  ? Qt::Key_Delete
                                   : key == QLatin1String("Escape")  ? Qt::Key_Escape
                                                                     : Qt::Key_M);
        } else if (action.startsWith(QLatin1String("Edit"))) {
            QGuiApplication::clipboard()->setText(action.endsWith(QLatin1String("two lines")) ? QStringLiteral("a\no")
                                                                                               : QStringLiteral("gam"));
            // section() keeps the command name before any comma, so "EditPaste, two lines"
            // dispatches "EditPaste".
            platform::DispatchMenuCommand(action.section(QLatin1Char(','), 0, 0));  // the field's handlers answer false
        } else if (action == QLatin1String("drop")) {
            // An enter event and then a drop event are sent straight to the field, so no drag
            // session is needed.
            QMimeData dropped;
            dropped.setText(QStringLiteral("gam"));
            QDragEnterEvent enter(QPoint(100, 15), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &enter);
            QDropEvent drop(QPointF(100, 15), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &drop);
        } else if (action == QLatin1String("recent search")) {
            field->Searches = {QStringLiteral("gam")};
            // The recent-search list pops up in a nested loop when the menu button is clicked, so
            // the click on its first entry is queued first.
            QTimer::singleShot(100, this, [] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY(menu);
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().first()).center());
            });
            QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(15, 15));  // the menu button
        } else if (action == QLatin1String("cancel button")) {
            // The cancel button sits 15 pixels in from the field's right edge.
            QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 15, 15));
        } else {
            w()->pmFilter()->setListIndex(w()->pmFilter()->findText(QStringLiteral("iCal")));
        }
        // Pending events are flushed before the checks, so any queued refill is counted too.
        QCoreApplication::processEvents();
        QCOMPARE(field->Text(), text);
        QCOMPARE(column(0), rows);
        QCOMPARE(refills.count(), 1);
    }

    void indexRules_data()
    {
        // UpdateList(index) selects `index` when it names a shown row. -1 selects nothing; -2 and
        // 8, the row count here, fall back to row 0; on an empty result nothing is selected, even
        // for 0.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("selected");
        QTest::newRow("-1 selects nothing") << -1 << "" << -1;
        QTest::newRow("-2 selects row 0") << -2 << "" << 0;
        QTest::newRow("the row count selects row 0") << 8 << "" << 0;
        QTest::newRow("the last row") << 7 << "" << 7;
        QTest::newRow("0 on an empty result") << 0 << "zzz" << -1;
    }
    void indexRules()
    {
        QFETCH(int, index);
        QFETCH(QString, search);
        QFETCH(int, selected);
        start();
        showMainWindow();
        w()->KxSearchField1()->setText(search);
        // Emptying the menu pointer first makes the check below prove that this refill built a
        // menu again, even when nothing matched.
        app->menu.clear();
        w()->UpdateList(index);
        QCOMPARE(list()->ListIndex(), selected);
        QVERIFY(app->menu);  // rebuilt even for an empty result
        if (selected < 0)
            QVERIFY(w()->edNotes()->Text().isEmpty());
        if (selected >= 0)
            QCOMPARE(list()->ScrollPosition() <= selected, true);
    }

    // The stored "Idx" of a list longer than its view: that row is selected
    // and stands first in the view.
    void storedIndexScrollsALongList_data()
    {
        // 120 rows are named "Row 000" to "Row 119". A stored Idx of 50 selects row 50 and scrolls
        // it to the top, while 500, past the end, falls back to row 0.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("selected");
        QTest::newRow("far down") << QByteArray("Idx=50") << 50;
        QTest::newRow("past the end") << QByteArray("Idx=500") << 0;
    }
    void storedIndexScrollsALongList()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, selected);
        QByteArray rows = "[Dock\n";
        for (int i = 0; i < 120; ++i)
            rows += QStringLiteral(">Row %1\n:^%1\n?\n").arg(i, 3, 10, QLatin1Char('0')).toUtf8();
        QVERIFY(testsupport::writeFile(folder->resources() + QStringLiteral("/Default"), rows));
        start(QByteArray(defaultPrefs).replace("Idx=-1", stored));
        showMainWindow();
        QCOMPARE(list()->ListCount(), 120);
        // Room to put row 50 first: the view shows far fewer rows than that.
        const int lastShown = list()->indexAt(QPoint(1, list()->viewport()->height() - 2)).row();
        QVERIFY(lastShown > list()->ScrollPosition() && lastShown - list()->ScrollPosition() < 50);
        QCOMPARE(list()->ListIndex(), selected);
        QCOMPARE(list()->Cell(selected, 0), QStringLiteral("Row %1").arg(selected, 3, 10, QLatin1Char('0')));
        QCOMPARE(list()->ScrollPosition(), selected);
    }

    // The stored filter and row come back with one fill of the list, for
    // any filter: the query, sort and status-menu rebuild are not done twice.
    // A stored row the popup does not have gives All.
    void startUpFillsTheListOnce_data()
    {
        // The stored Filter is a popup row. FilterRows().size() is one past its last row and -1 is
        // below its first, and both give the first row's full list. Idx=1 is written in every
        // case.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("rows");
        const QStringList all{"Alpha one", "Beta's two", "Gamma", "Delta", "Epsilon & more", "100% sure",
                              "under_score", "lower case personal"};
        // The position of "iCal" among the popup's rows.
        const int iCal = int(FilterRows().indexOf(QStringLiteral("iCal")));
        QTest::newRow("All") << 0 << 0 << all;
        QTest::newRow("Favourites") << 1 << 1 << QStringList{"Alpha one", "under_score"};
        QTest::newRow("a category") << iCal << iCal << QStringList{"Gamma", "Delta"};
        QTest::newRow("one past the last row") << int(FilterRows().size()) << 0 << all;
        QTest::newRow("below the first row") << -1 << 0 << all;
    }
    void startUpFillsTheListOnce()
    {
        QFETCH(int, stored);
        QFETCH(int, filter);
        QFETCH(QStringList, rows);
        QVERIFY(testsupport::writeFile(
            home->prefsFile(),
            QByteArray(defaultPrefs).replace("Filter=0", "Filter=" + QByteArray::number(stored)).replace("Idx=-1", "Idx=1")));
        std::unique_ptr<QSignalSpy> refills;
        // The spy is made in the beforeOpen hook, so it is already listening when start-up fills
        // the list; afterwards exactly one reset must have happened.
        startApp({.beforeOpen = [&] {
            refills = std::make_unique<QSignalSpy>(list()->Model(), &QAbstractItemModel::modelReset);
        }});
        QVERIFY(refills);
        QCOMPARE(refills->count(), 1);
        QCOMPARE(w()->pmFilter()->ListIndex(), filter);
        // Both lists are sorted before comparing, so only which rows are shown is checked, not
        // their order.
        QStringList listed = column(0);
        listed.sort();
        rows.sort();
        QCOMPARE(listed, rows);
        QCOMPARE(list()->ListIndex(), 1);
        // Row 1 is selected and the notes pane already shows it: the pane's text starts with that
        // row's description and " : ".
        QVERIFY(w()->edNotes()->Text().startsWith(list()->Cell(1, 0) + QStringLiteral(" : ")));
    }

    void notesPane()
    {
        // The pane shows "description : shortcut", then a blank line and the notes when there are
        // any. The fixture's "?first note", tab, "second line" arrives as two lines, so the import
        // read that tab as a line break.
        start();
        showMainWindow();
        list()->setSelected(rowOf(QStringLiteral("Alpha one")), true);
        QCOMPARE(w()->edNotes()->Text(), QStringLiteral("Alpha one : ⌘A\n\nfirst note\nsecond line"));
        // Clearing before each new selection keeps a single row selected, so the pane follows that
        // row.
        list()->clearSelection();
        list()->setSelected(rowOf(QStringLiteral("Gamma")), true);
        QCOMPARE(w()->edNotes()->Text(), QStringLiteral("Gamma : ⌘G"));
        list()->clearSelection();
        QVERIFY(w()->edNotes()->Text().isEmpty());
    }

    // Notes of a megabyte on one line: selecting the row shows their start
    // at once and says that the rest is cut; nothing is stored differently.
    void longNotesShowQuickly_data()
    {
        // The notes are 1 << 20 = 1 048 576 UTF-16 units. The pane shows the first 65 536 units of
        // header plus notes (65 535 when unit 65 535 is a high surrogate) and adds a last line
        // counting the rest. Rows with `broken` set expect WrapAnywhere, since they give no place
        // to break between words.
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("broken");  // no break chance for a long way
        QTest::newRow("words") << QStringLiteral("lorem ipsum dolor sit amet ") << false;
        QTest::newRow("one unbroken word") << QStringLiteral("x") << true;
        QTest::newRow("Arabic without blanks") << QStringLiteral("مرحبا") << true;
        // Two units each, placed so that the cut falls inside one of them.
        QTest::newRow("emoji") << QStringLiteral("😀") << false;
        QTest::newRow("CJK") << QStringLiteral("漢字仮名交じり文") << false;
    }
    void longNotesShowQuickly()
    {
        QFETCH(QString, unit);
        QFETCH(bool, broken);
        start();
        showMainWindow();
        QString notes;
        // Units are appended until there are at least 1 << 20; the last unit may overshoot.
        notes.reserve(1 << 20);
        while (notes.size() < (1 << 20))
            notes += unit;
        // The header "Huge : ^H\n\n" is 11 units, which shifts where the cut falls within the
        // notes.
        const QString head = QStringLiteral("Huge : ^H\n\n");
        // For a unit starting with a high surrogate, one "x" is put in front if needed, so that
        // unit 65 535 of the whole text is a high surrogate and a plain cut would split a pair.
        // With 😀, pairs start at odd positions after the 11-unit header, so 65 535 already is one
        // and nothing is added.
        if (unit.front().isHighSurrogate() && !(head + notes).at(65535).isHighSurrogate())
            notes.prepend(QLatin1Char('x'));
        QVERIFY(Globals::DB->SQLExecute(
            QStringLiteral("INSERT INTO Jottle (Description, Shortcut, Category, MenuBar, Favourite, Notes) "
                           "VALUES ('Huge', '^H', 'Dock', 0, 0, ?)"),
            {notes}));
        QVERIFY(Globals::DB->Commit());
        w()->UpdateList(-1);
        const int row = rowOf(QStringLiteral("Huge"));
        QVERIFY(row >= 0);

        // The bound of 2000 ms is taken on processor time, as the log line says, not on wall time.
        const testsupport::CpuClock clock;
        list()->setSelected(row, true);
        // repaint() lays out and paints the pane now, so that cost falls inside the measurement.
        w()->edNotes()->viewport()->repaint();
        QCoreApplication::processEvents();
        const long long took = clock.elapsed();
        qInfo("showing the notes took %lld ms of processor time", took);
        QVERIFY2(took < 2000, qPrintable(QString::number(took)));

        platform::TextArea* pane = w()->edNotes();
        const QString whole = head + notes;
        QCOMPARE(pane->Text(), whole);
        QVERIFY(pane->IsCut());
        // Everything but the last line, which holds the note about the cut.
        const QString shown = pane->toPlainText().section(QLatin1Char('\n'), 0, -2);
        // Never half of a surrogate pair.
        QCOMPARE(shown.size(), whole.at(65535).isHighSurrogate() ? 65535 : 65536);
        QVERIFY(!unit.front().isHighSurrogate() || shown.size() == 65535);
        QVERIFY(whole.startsWith(shown));
        // The rest is counted in code points, so each emoji counts once, and the number is written
        // with the locale's digit grouping.
        const qsizetype rest = whole.mid(shown.size()).toUcs4().size();
        const QString note = QStringLiteral("… and %1 more characters, too many to show here.").arg(QLocale().toString(rest));
        QCOMPARE(pane->document()->lastBlock().text(), note);
        QCOMPARE(pane->CutNote(), note);
        QCOMPARE(pane->wordWrapMode() == QTextOption::WrapAnywhere, broken);

        // Copying everything takes the text shown, not the line about the cut.
        pane->selectAll();
        // Copying after selectAll() leaves the cut note out of the clipboard.
        pane->copy();
        QCOMPARE(QApplication::clipboard()->text(), shown);
        // The file keeps the notes whole.
        QCOMPARE(stored("Notes", QStringLiteral("Huge")), notes);

        // A short note afterwards is whole again, wrapped at words.
        list()->clearSelection();
        list()->setSelected(rowOf(QStringLiteral("Alpha one")), true);
        QCOMPARE(pane->toPlainText(), QStringLiteral("Alpha one : ⌘A\n\nfirst note\nsecond line"));
        QVERIFY(!pane->IsCut());
        QVERIFY(pane->wordWrapMode() != QTextOption::WrapAnywhere);
    }

    // A click on a heading sorts by its column, a second click reverses, and
    // the next refill groups by category again. Ties keep the store's order.
    void headingClicksSort_data()
    {
        // Ties keep store order in both directions. On its first click, "M" puts the three ticked
        // rows first in store order (Alpha one, 100% sure, Gamma), then the rest; on the second it
        // puts the unticked rows first, still in store order. Shortcuts sort by code point: "^"
        // comes before "⌘", so ^C, ^D and ^E precede ⌘A through ⌘H.
        QTest::addColumn<int>("heading");
        QTest::addColumn<QStringList>("first");   // after one click
        QTest::addColumn<QStringList>("second");  // after a second click
        const QStringList byDescription{"100% sure", "Alpha one", "Beta's two", "Delta",
                                        "Epsilon & more", "Gamma", "lower case personal", "under_score"};
        QStringList reversed(byDescription.rbegin(), byDescription.rend());
        QTest::newRow("Description") << 0 << byDescription << reversed;
        QTest::newRow("Shortcut") << 1
                                  << QStringList{"100% sure", "under_score", "lower case personal", "Alpha one",
                                                 "Beta's two", "Epsilon & more", "Gamma", "Delta"}
                                  << QStringList{"Delta", "Gamma", "Epsilon & more", "Beta's two", "Alpha one",
                                                 "lower case personal", "under_score", "100% sure"};
        // The refill sorted by category already: the first click reverses it.
        QTest::newRow("Category") << 2
                                  << QStringList{"lower case personal", "100% sure", "under_score", "Epsilon & more",
                                                 "Gamma", "Delta", "Alpha one", "Beta's two"}
                                  << QStringList{"Alpha one", "Beta's two", "Gamma", "Delta", "Epsilon & more",
                                                 "100% sure", "under_score", "lower case personal"};
        QTest::newRow("M") << 3
                           << QStringList{"Alpha one", "100% sure", "Gamma", "Beta's two", "under_score",
                                          "lower case personal", "Delta", "Epsilon & more"}
                           << QStringList{"Beta's two", "under_score", "lower case personal", "Delta",
                                          "Epsilon & more", "Alpha one", "100% sure", "Gamma"};
        QTest::newRow("F") << 4
                           << QStringList{"Alpha one", "under_score", "Beta's two", "100% sure",
                                          "lower case personal", "Gamma", "Delta", "Epsilon & more"}
                           << QStringList{"Beta's two", "100% sure", "lower case personal", "Gamma", "Delta",
                                          "Epsilon & more", "Alpha one", "under_score"};
    }
    void headingClicksSort()
    {
        QFETCH(int, heading);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        start();
        showMainWindow();
        const QStringList refilled = column(0);
        QHeaderView* header = list()->header();
        // The refill leaves the list sorted by category, ascending, with the indicator on that
        // column.
        QCOMPARE(header->sortIndicatorSection(), 2);
        list()->setSelected(rowOf(QStringLiteral("Gamma")), true);
        // Remembered to prove that a heading click does not toggle the box of the selected row.
        const bool ticked = list()->CellCheck(rowOf(QStringLiteral("Gamma")), 3);

        clickHeading(heading);
        QCOMPARE(column(0), first);
        QCOMPARE(header->sortIndicatorSection(), heading);
        // Category is already ascending, so its first click goes to descending; any other column
        // starts ascending.
        QCOMPARE(header->sortIndicatorOrder(), heading == 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        QVERIFY(header->isSortIndicatorShown());
        // The selection and the pane stay with the row; no box flipped.
        QCOMPARE(list()->SelCount(), 1);
        QCOMPARE(list()->Cell(list()->ListIndex(), 0), QStringLiteral("Gamma"));
        QCOMPARE(w()->edNotes()->Text(), QStringLiteral("Gamma : ⌘G"));
        QCOMPARE(list()->CellCheck(rowOf(QStringLiteral("Gamma")), 3), ticked);

        clickHeading(heading);
        QCOMPARE(column(0), second);
        QCOMPARE(header->sortIndicatorOrder(), heading == 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
        QCOMPARE(list()->Cell(list()->ListIndex(), 0), QStringLiteral("Gamma"));

        // Sorting by category on a click orders as the refill does.
        clickHeading(0);
        // Description and then Category gives a fresh ascending category sort, which must equal
        // the refill's order.
        clickHeading(2);
        QCOMPARE(column(0), refilled);

        // After a sort by another column, a refill returns to category ascending.
        clickHeading(heading);
        w()->UpdateList(-1);
        QCOMPARE(column(0), refilled);
        QCOMPARE(header->sortIndicatorSection(), 2);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    // Two quick clicks arrive as a double click: they reverse all the same.
    void doubleClickOnAHeadingReverses()
    {
        // The pointer goes to the middle of the Description heading in global coordinates, which
        // xdotool needs.
        start();
        showMainWindow();
        QHeaderView* header = list()->header();
        const QPoint at = header->viewport()->mapToGlobal(
            QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2));
        // Real X clicks: Qt's own test events make no double click of them.
        auto xdotool = [](const QStringList& args) {
            QProcess p;
            p.start(QStringLiteral("xdotool"), args);
            // Each xdotool call must end within ten seconds with exit code 0; this needs xdotool
            // and an X display.
            return p.waitForFinished(10000) && p.exitCode() == 0;
        };
        // QTRY waits until the pointer has really moved before anything clicks.
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        QTRY_COMPARE(QCursor::pos(), at);
        // Two clicks of button 1, 40 ms apart, so the window system reports a double click.
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                         QStringLiteral("40"), QStringLiteral("1")}));
        // The double click leaves Description descending, with "under_score" first and "100% sure"
        // last.
        QTRY_COMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(column(0).first(), QStringLiteral("under_score"));
        QCOMPARE(column(0).last(), QStringLiteral("100% sure"));
    }

    // The hidden key column has no heading to click, and a click the header
    // gave it anyway would sort nothing.
    void keyColumnIsNotClickable()
    {
        start();
        showMainWindow();
        QHeaderView* header = list()->header();
        // Headings count the shown columns only.
        for (int section = 0; section < header->count(); ++section)
            QVERIFY(list()->Model()->ListColumn(section) != MainWindow::KeyColumn || header->isSectionHidden(section));
        // Every pixel across the header's viewport maps to a section other than the key column.
        for (int x = 0; x < header->viewport()->width(); ++x)
            QVERIFY(list()->Model()->ListColumn(header->logicalIndexAt(x)) != MainWindow::KeyColumn);
        const QStringList before = column(0);
        // Emitting sectionClicked reaches the handler as a click would, without a visible section
        // to click. The order and the indicator must not change.
        emit header->sectionClicked(MainWindow::KeyColumn);
        QCOMPARE(column(0), before);
        QCOMPARE(header->sortIndicatorSection(), 2);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    // With several rows selected the pane shows the first of them, which a
    // sort can change.
    void sortMovesTheFirstSelectedRow()
    {
        start();
        showMainWindow();
        // Gamma stands above Delta in the category order, so the pane shows Gamma first. By
        // description Delta comes first, and the pane moves to it with both rows still selected.
        list()->setSelected(rowOf(QStringLiteral("Gamma")), true);
        list()->setSelected(rowOf(QStringLiteral("Delta")), true);
        QCOMPARE(w()->edNotes()->Text(), QStringLiteral("Gamma : ⌘G"));
        clickHeading(0);
        QCOMPARE(list()->SelCount(), 2);
        QVERIFY(list()->Selected(rowOf(QStringLiteral("Gamma"))) && list()->Selected(rowOf(QStringLiteral("Delta"))));
        QCOMPARE(list()->Cell(list()->ListIndex(), 0), QStringLiteral("Delta"));
        QCOMPARE(w()->edNotes()->Text(), QStringLiteral("Delta : ⌘H"));
    }

    // The first start imports a "Default" whose one record has a megabyte of
    // notes on one line and selects that row without freezing.
    void firstStartWithLongNotes()
    {
        // The record's lines come before its "[Dock" line, and its notes are one line of 1 << 20
        // "x". Idx=0 selects the row on start. The 5000 ms bound covers the import, start-up and
        // the pane's paint.
        const QByteArray notes(1 << 20, 'x');
        QVERIFY(testsupport::writeFile(folder->resources() + QStringLiteral("/Default"),
                                       ">Huge\n:^H\n[Dock\n?" + notes + "\n"));
        const testsupport::CpuClock clock;
        start(QByteArray(defaultPrefs).replace("Idx=-1", "Idx=0"));
        showMainWindow();
        QCOMPARE(list()->ListIndex(), 0);
        w()->edNotes()->viewport()->repaint();
        const long long took = clock.elapsed();
        qInfo("the first start took %lld ms of processor time", took);
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
        QVERIFY(w()->edNotes()->IsCut());
        QVERIFY(w()->edNotes()->toPlainText().startsWith(QStringLiteral("Huge : ^H\n\nxxxx")));
        // The pane keeps the whole text, the 11-unit header plus the notes, though it shows only a
        // cut.
        QCOMPARE(w()->edNotes()->Text().size(), 11 + notes.size());
    }

    // "Delete" is offered for personal rows only; it removes the row from
    // the table, the list and the status-bar menu at once.
    void deleteOnlyPersonal()
    {
        start();
        showMainWindow();
        // Gamma is in iCal, so its "Delete" is disabled; the right-click still selects the row.
        const int gamma = rowOf(QStringLiteral("Gamma"));
        contextMenuOn(gamma, [](QMenu* m) { QVERIFY(!m->actions().first()->isEnabled()); });
        QCOMPARE(list()->ListIndex(), gamma);

        const int lower = rowOf(QStringLiteral("lower case personal"));
        // The row's category is the lower-case "personal", and Delete is offered all the same.
        contextMenuOn(lower, [](QMenu* m) { QVERIFY(m->actions().first()->isEnabled()); });

        QVERIFY(statusMenu().contains(QStringLiteral("100% sure = ^C (off)")));
        chooseDelete(rowOf(QStringLiteral("100% sure")));
        QVERIFY(!column(0).contains(QStringLiteral("100% sure")));
        QVERIFY(!statusMenu().contains(QStringLiteral("100% sure = ^C (off)")));
        OtherConnection other(home->databaseFile());
        // Inside an SQL equality, "%" is literal.
        QCOMPARE(other.value(QStringLiteral("SELECT count(*) FROM Jottle WHERE Description = '100% sure'")),
                 QStringLiteral("0"));
        // Only one of the fixture's eight rows went.
        QCOMPARE(other.value(QStringLiteral("SELECT count(*) FROM Jottle")), QStringLiteral("7"));
        QCOMPARE(statusMenu(), storedMenu());
    }

    // A right click on a selected row keeps a multiple selection; one outside
    // the rows shows no menu, whether rows are selected or not.
    void rightClickKeepsTheSelection()
    {
        start();
        showMainWindow();
        // Row 3 stays the list index throughout because it is the first selected row.
        list()->setSelected(3, true);
        list()->setSelected(6, true);
        contextMenuOn(6, [](QMenu*) {});
        QVERIFY(list()->Selected(3) && list()->Selected(6));
        QCOMPARE(list()->ListIndex(), 3);

        for (bool withSelection : {true, false}) {
            if (!withSelection)
                list()->clearSelection();
            // A menu that opens all the same must not leave the test waiting.
            bool menuShown = false;
            QTimer::singleShot(300, this, [&] {
                if (QWidget* popup = QApplication::activePopupWidget()) {
                    menuShown = true;
                    popup->close();
                }
            });
            // A point three pixels above the viewport's bottom, below all eight rows in the shown
            // window. The 400 ms wait outlasts the 300 ms timer.
            QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, QPoint(20, list()->viewport()->height() - 3));
            QTest::qWait(400);
            QVERIFY(!menuShown);
            // With rows selected, the click outside keeps them; without, it selects nothing.
            QCOMPARE(list()->ListIndex(), withSelection ? 3 : -1);
        }
    }

    // With several rows selected, the contextual menu belongs to the row
    // under the pointer: that row's category enables "Delete", and that row
    // is the one deleted.
    void deleteActsOnTheClickedRow_data()
    {
        // Two rows are selected and the menu opens on `clicked`. `enabled` says whether that row's
        // category offers Delete, which is then chosen.
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("a personal row below another category")
            << QStringList{"Gamma", "100% sure"} << "100% sure" << true;
        QTest::newRow("the later of two personal rows")
            << QStringList{"100% sure", "lower case personal"} << "lower case personal" << true;
        QTest::newRow("another category, with a personal row selected")
            << QStringList{"Epsilon & more", "under_score"} << "Epsilon & more" << false;
    }
    void deleteActsOnTheClickedRow()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, clicked);
        QFETCH(bool, enabled);
        start();
        showMainWindow();
        for (const QString& description : selected)
            list()->setSelected(rowOf(description), true);
        contextMenuOn(rowOf(clicked), [&](QMenu* m) {
            QAction* remove = m->actions().first();
            QCOMPARE(remove->isEnabled(), enabled);
            if (enabled)
                QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(remove).center());
        });
        for (const QString& description : selected) {
            // Only the clicked row goes, and only when Delete was enabled; the other selected row
            // stays in the list and in the file.
            const bool gone = enabled && description == clicked;
            QCOMPARE(column(0).contains(description), !gone);
            QCOMPARE(storedRow(description), !gone);
        }
    }

    // A store whose table lost its key in a repair ("create table ... as
    // select") can hold two rows of one ID. It still opens and lists both;
    // Delete on either removes neither and says why, since the list cannot
    // tell which row of that ID was clicked. A row whose ID is its own is
    // deleted as ever.
    void deleteRefusesASharedKey()
    {
        {
            // The store file is built by hand before the app starts, so the app opens these four
            // rows instead of the fixture. "create table ... as select" copies the rows without
            // the PRIMARY KEY, so the last insert can add a second row with ID 5.
            sqlite3* db = nullptr;
            QVERIFY(QDir().mkpath(QFileInfo(home->databaseFile()).absolutePath()));
            QCOMPARE(sqlite3_open(QFile::encodeName(home->databaseFile()).constData(), &db), SQLITE_OK);
            const char* repair =
                "create table Jottle (Description varchar, Shortcut varchar, Category varchar, MenuBar boolean, "
                "Favourite boolean, Notes varchar, ID integer NOT NULL PRIMARY KEY);"
                "insert into Jottle values ('Twin one', '^1', 'Personal', 1, 0, 'the first', 5);"
                "insert into Jottle values ('Single', '^S', 'Personal', 0, 0, '', 6);"
                "insert into Jottle values ('Gamma', '⌘G', 'iCal', 1, 0, '', 7);"
                "create table Repaired as select * from Jottle; drop table Jottle;"
                "alter table Repaired rename to Jottle;"
                "insert into Jottle values ('Twin two', '^2', 'Personal', 1, 1, 'the second', 5);";
            char* error = nullptr;
            const int rc = sqlite3_exec(db, repair, nullptr, nullptr, &error);
            // The message is copied before sqlite3_free() releases it. The handle is closed before
            // the check, so a failure leaves no connection open.
            const QByteArray message = error ? QByteArray(error) : QByteArray();
            sqlite3_free(error);
            sqlite3_close(db);
            QVERIFY2(rc == SQLITE_OK, message.constData());
        }
        start();
        showMainWindow();
        QCOMPARE(column(0).size(), 4);
        const QStringList menuBefore = statusMenu();
        QVERIFY(menuBefore.contains(QStringLiteral("Twin one = ^1 (off)")));
        QVERIFY(menuBefore.contains(QStringLiteral("Twin two = ^2 (off)")));

        // Each twin in turn: one report naming the shared ID 5, nothing deleted, menu unchanged.
        for (const QString& twin : {QStringLiteral("Twin one"), QStringLiteral("Twin two")}) {
            ModalAnswerer answerer;
            chooseDelete(rowOf(twin));
            QCOMPARE(answerer.seen.size(), 1);
            QCOMPARE(answerer.seen[0].className, QStringLiteral("NotifyBoxWindow"));
            QVERIFY2(answerer.seen[0].texts.contains(QStringLiteral(
                         "This shortcut was not deleted: 2 rows of the store share its ID (5), "
                         "and the list cannot tell which of them it is.")),
                     qPrintable(answerer.seen[0].texts.join(QLatin1Char('|'))));
            QVERIFY(storedRow(QStringLiteral("Twin one")) && storedRow(QStringLiteral("Twin two")));
            QVERIFY(column(0).contains(QStringLiteral("Twin one")) && column(0).contains(QStringLiteral("Twin two")));
            QCOMPARE(statusMenu(), menuBefore);
        }

        // The row with ID 6, its own, goes without any report, leaving three rows.
        ModalAnswerer answerer;
        chooseDelete(rowOf(QStringLiteral("Single")));
        QVERIFY(answerer.seen.isEmpty());
        QVERIFY(!storedRow(QStringLiteral("Single")));
        QVERIFY(!column(0).contains(QStringLiteral("Single")));
        QCOMPARE(OtherConnection(home->databaseFile()).value(QStringLiteral("SELECT count(*) FROM Jottle")),
                 QStringLiteral("3"));
    }

    // Steady use keeps what the status item holds steady: refills and menu
    // toggles leave the tray its one icon (each new icon adds scaled copies
    // to Qt's pixmap cache) and the replaced menu items go.
    void refillsKeepTheStatusItemSteady()
    {
        // cacheKey() stays the same only while the tray keeps the very same icon.
        start();
        showMainWindow();
        QVERIFY(app->statusitem->trayIcon());
        const qint64 icon = app->statusitem->trayIcon()->icon().cacheKey();
        // Counts every QAction child of the menu, replaced ones not yet deleted included;
        // QTRY_COMPARE lets deferred deletions run before the final count.
        const auto items = [this] { return app->menu->findChildren<QAction*>().size(); };
        const qsizetype itemsBefore = items();
        for (const char* search : {"a", "gam", ""}) {
            w()->KxSearchField1()->setText(QString::fromLatin1(search));
            // Three refills, each searching differently and selecting row 0.
            w()->UpdateList(0);
        }
        // Two toggles of Gamma's "M" rebuild the menu twice and bring it back to its start.
        clickCell(rowOf(QStringLiteral("Gamma")), 3);
        clickCell(rowOf(QStringLiteral("Gamma")), 3);
        QCOMPARE(app->statusitem->trayIcon()->icon().cacheKey(), icon);
        QTRY_COMPARE(items(), itemsBefore);
    }

    void statusMenuFollowsTheFlags()
    {
        start();
        showMainWindow();
        // `items` holds every action of the menu, separator included: two commands, a separator
        // and three flagged rows make six.
        QCOMPARE(app->items.size(), 6);
        QCOMPARE(statusMenu(), (QStringList{"Show Skeldrake", "Quit", "-", "Alpha one = ⌘A (off)", "100% sure = ^C (off)",
                                            "Gamma = ⌘G (off)"}));
        QCOMPARE(app->statusitem->trayIcon()->toolTip(), QStringLiteral("Skeldrake"));

        // "M" changes the menu at once; "F" only the table and the list.
        const int epsilon = rowOf(QStringLiteral("Epsilon & more"));
        clickCell(epsilon, 3);
        QVERIFY(list()->CellCheck(epsilon, 3));
        QVERIFY(statusMenu().contains(QStringLiteral("Epsilon && more = ⌘E (off)")));
        const QStringList before = statusMenu();
        // The menu is refilled in place, so a rebuild shows as new items.
        const QList<QAction*> itemsBefore = app->items;
        clickCell(epsilon, 4);
        QVERIFY(list()->CellCheck(epsilon, 4));
        QCOMPARE(app->items, itemsBefore);
        QCOMPARE(stored("MenuBar", QStringLiteral("Epsilon & more")), QStringLiteral("1"));
        QCOMPARE(stored("Favourite", QStringLiteral("Epsilon & more")), QStringLiteral("1"));
        QCOMPARE(statusMenu(), storedMenu());

        // Two quick clicks on a box flip it twice: back as it was, in the
        // list and in the store.
        const bool favourite = list()->CellCheck(epsilon, 4);
        // Each click flips the box, so two return it to where it was.
        clickCell(epsilon, 4);
        clickCell(epsilon, 4);
        QCOMPARE(list()->CellCheck(epsilon, 4), favourite);
        // QString::number() of a bool gives "1" or "0", as the store holds it.
        QCOMPARE(stored("Favourite", QStringLiteral("Epsilon & more")), QString::number(favourite));

        // Clearing every flag leaves exactly the two commands.
        for (const char* d : {"Alpha one", "100% sure", "Gamma", "Epsilon & more"}) {
            const int row = rowOf(QLatin1String(d));
            clickCell(row, 3);
            QVERIFY(!list()->CellCheck(row, 3));
        }
        QCOMPARE(statusMenu(), (QStringList{"Show Skeldrake", "Quit"}));
        QCOMPARE(statusMenu(), storedMenu());
        // With no row flagged, the separator goes as well, leaving two items.
        QCOMPARE(app->items.size(), 2);
    }

    // Another program holding the store while the window changes or reads
    // it: the failure is reported once, nothing stays half done, and the
    // list and the status-bar menu show what is stored. Once the lock is
    // gone the same action goes through.
    void lockedStore_data()
    {
        // The other connection holds a read, write or exclusive lock while `action` runs. Every
        // row expects one report carrying SQLite's "database is locked" error, then the same
        // action to succeed once the lock is released.
        QTest::addColumn<int>("lock");
        QTest::addColumn<QString>("action");
        using L = OtherConnection::Lock;
        QTest::newRow("M while read: the commit waits, then fails") << int(L::Read) << "M";
        QTest::newRow("F while read") << int(L::Read) << "F";
        QTest::newRow("M while written") << int(L::Write) << "M";
        QTest::newRow("F while locked out") << int(L::Exclusive) << "F";
        QTest::newRow("M by Space while read") << int(L::Read) << "Space";
        QTest::newRow("F by Shift+Space while written") << int(L::Write) << "Shift+Space";
        QTest::newRow("delete while read") << int(L::Read) << "Delete";
        QTest::newRow("delete while written") << int(L::Write) << "Delete";
        QTest::newRow("refill while locked out") << int(L::Exclusive) << "Refill";
    }
    void lockedStore()
    {
        QFETCH(int, lock);
        QFETCH(QString, action);
        start();
        showMainWindow();
        const QString target = QStringLiteral("100% sure");  // personal, in the menu, no favourite
        const QStringList rowsBefore = column(0);
        const QStringList menuBefore = statusMenu();
        // Does `action` on the target row. "Refill" switches the filter between Personal and the
        // first popup row, so every call refills.
        auto act = [&] {
            const int row = rowOf(target);
            if (action == QLatin1String("M"))
                clickCell(row, 3);
            else if (action == QLatin1String("F"))
                clickCell(row, 4);
            else if (action == QLatin1String("Space"))
                QTest::keyClick(list(), Qt::Key_Space);
            else if (action == QLatin1String("Shift+Space"))
                QTest::keyClick(list(), Qt::Key_Space, Qt::ShiftModifier);
            else if (action == QLatin1String("Delete"))
                chooseDelete(row);
            else {
                const int personal = w()->pmFilter()->findText(QStringLiteral("Personal"));
                w()->pmFilter()->setListIndex(w()->pmFilter()->ListIndex() == personal ? 0 : personal);
            }
        };
        // Selected beforehand: the notes pane reads the store on a new selection.
        list()->setSelected(rowOf(target), true);

        OtherConnection other(home->databaseFile());
        QVERIFY(other.hold(OtherConnection::Lock(lock)));
        {
            // While the report is up, a reader that comes along finds the store open.
            QString readWhileShown;
            ModalAnswerer answerer;
            // While the report is up, the answer reads the store through a new connection, then
            // presses OK. A count above zero shows that the app held no lock of its own by then.
            // An exclusive lock keeps every reader out, so that check is skipped for it.
            answerer.setAnswer([&](QWidget* w) {
                OtherConnection reader(home->databaseFile());
                readWhileShown = reader.value(QStringLiteral("SELECT count(*) FROM Jottle"));
                ModalAnswerer::press(w, QStringLiteral("btnOk"));
            });
            act();
            if (lock != int(OtherConnection::Lock::Exclusive))
                QVERIFY2(!readWhileShown.isNull() && readWhileShown.toInt() > 0, qPrintable(readWhileShown));
            QCOMPARE(answerer.seen.size(), 1);
            QCOMPARE(answerer.seen[0].className, QStringLiteral("NotifyBoxWindow"));
            QVERIFY2(answerer.seen[0].texts.contains(QStringLiteral("Database error: 5\ndatabase is locked")),
                     qPrintable(answerer.seen[0].texts.join(QLatin1Char('|'))));
        }
        other.release();
        QVERIFY(other.canWrite());  // the program left no transaction open

        // The failed action changed nothing that shows: the menu matches both its earlier self and
        // the file.
        QCOMPARE(statusMenu(), menuBefore);
        QCOMPARE(statusMenu(), storedMenu());
        QCOMPARE(stored("count(*)", target), QStringLiteral("1"));
        if (action == QLatin1String("Refill")) {
            QCOMPARE(list()->ListCount(), 0);  // shown with the report, not as "no matches"
        } else {
            QCOMPARE(column(0), rowsBefore);
            const int row = rowOf(target);
            QCOMPARE(list()->CellCheck(row, 3), stored("MenuBar", target) == QLatin1String("1"));
            QCOMPARE(list()->CellCheck(row, 4), stored("Favourite", target) == QLatin1String("1"));
            // The target keeps its fixture flags: M set, F clear.
            QVERIFY(list()->CellCheck(row, 3) && !list()->CellCheck(row, 4));
        }

        // The same action again, with the lock gone: no report.
        ModalAnswerer answerer;
        act();
        QVERIFY(answerer.seen.isEmpty());
        QVERIFY(other.canWrite());
        QCOMPARE(statusMenu(), storedMenu());
        if (action == QLatin1String("Delete")) {
            QCOMPARE(stored("count(*)", target), QStringLiteral("0"));
            QVERIFY(!column(0).contains(target));
        } else if (action == QLatin1String("Refill")) {
            QCOMPARE(column(0), rowsBefore);
        } else {
            const int row = rowOf(target);
            const int c = action == QLatin1String("M") || action == QLatin1String("Space") ? 3 : 4;
            const QString value = stored(c == 3 ? "MenuBar" : "Favourite", target);
            // M flips from 1 to 0 and F from 0 to 1, so the stored value is "1" exactly when the F
            // column was clicked.
            QCOMPARE(value, QString::number(c == 4));  // flipped
            QCOMPARE(list()->CellCheck(row, c), c == 4);
        }
    }

    // A short read elsewhere delays a change instead of failing it.
    void shortReadDelaysTheChange()
    {
        start();
        showMainWindow();
        const QString target = QStringLiteral("Epsilon & more");
        const int row = rowOf(target);
        const QString path = home->databaseFile();
        std::atomic<int> holding = 0;  // 1 held, -1 could not be taken
        // The reader thread holds a read lock for 500 ms. The main thread spins until `holding`
        // says whether the lock was taken, and joins the thread before failing, so the thread
        // never outlives the slot.
        std::thread reader([&] {
            OtherConnection other(path);
            holding = other.hold(OtherConnection::Lock::Read) ? 1 : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            other.release();
        });
        while (holding == 0)
            std::this_thread::yield();
        if (holding != 1) {
            reader.join();
            QFAIL("the read lock could not be taken");
        }

        ModalAnswerer answerer;
        QElapsedTimer timer;
        timer.start();
        // The click comes while the read is held. The app's write waits for it rather than
        // reporting, taking at least 300 ms, then stores MenuBar 1 where there was 0.
        clickCell(row, 3);
        const qint64 waited = timer.elapsed();
        reader.join();
        QVERIFY(answerer.seen.isEmpty());
        QVERIFY2(waited >= 300, qPrintable(QString::number(waited)));  // the read was in the way
        QCOMPARE(stored("MenuBar", target), QStringLiteral("1"));
        QVERIFY(list()->CellCheck(row, 3));
        QCOMPARE(statusMenu(), storedMenu());
    }

    // A box shows what the store holds after every click. A Control-click
    // that deselects the only selected row toggles nothing, and the box says
    // so; the next plain click flips the store and the box together.
    void checkBoxShowsTheStore_data()
    {
        // Each row names the box column and the field it stands for.
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("field");
        QTest::newRow("M") << 3 << "MenuBar";
        QTest::newRow("F") << 4 << "Favourite";
    }
    void checkBoxShowsTheStore()
    {
        QFETCH(int, box);
        QFETCH(QString, field);
        start();
        showMainWindow();
        const QString gamma = QStringLiteral("Gamma");
        const int row = rowOf(gamma);
        list()->setSelected(row, true);
        const int before = stored(gamma, field);
        QVERIFY(before >= 0);
        QCOMPARE(list()->CellCheck(row, box), before == 1);

        // Control-clicking the only selected row deselects it, leaving no list index; neither the
        // file nor the box changes.
        clickCell(row, box, Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(list()->ListIndex(), -1);
        QCOMPARE(stored(gamma, field), before);
        QCOMPARE(list()->CellCheck(row, box), before == 1);

        // A plain click flips the file and the box together: 0 becomes 1, and 1 becomes 0.
        clickCell(row, box);
        QCOMPARE(stored(gamma, field), 1 - before);
        QCOMPARE(list()->CellCheck(row, box), before == 0);
    }

    // Every column stays reachable: widening one past the list's edge brings
    // a horizontal scroll bar that reaches the "F" boxes, and the list's next
    // change of size lays the columns out afresh. The vertical scroll bar
    // alone never brings a horizontal one.
    void widenedColumnsScroll()
    {
        start();
        showMainWindow();
        QHeaderView* header = list()->header();
        QScrollBar* across = list()->horizontalScrollBar();
        // At 500 x 300 the rows overflow, so the vertical bar shows; the header still fills the
        // viewport exactly and no horizontal bar shows.
        w()->setBounds({40, 50, 500, 300});
        QTRY_VERIFY(list()->verticalScrollBar()->isVisible());
        QCOMPARE(header->length(), list()->viewport()->width());
        QTRY_VERIFY(!across->isVisible());

        // Drag the right edge of "Description" by 300 pixels.
        const int edge = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
        const int mid = header->height() / 2;
        const int wide = header->sectionSize(0) + 300;
        // The drag presses on the section's last pixel, moves in ten 30-pixel steps with the left
        // button held in each event, and releases 300 pixels to the right of the edge.
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, mid));
        for (int step = 1; step <= 10; ++step) {
            const QPoint to(edge + 30 * step, mid);
            QMouseEvent move(QEvent::MouseMove, to, header->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(header->viewport(), &move);
        }
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 300, mid));
        QCOMPARE(header->sectionSize(0), wide);
        QTRY_VERIFY(across->isVisible());
        QCOMPARE(header->sectionSize(0), wide);  // the scroll bar took height, not the width

        // Scrolled fully right, the "F" box of "Alpha one" lies inside the viewport, and a click
        // there toggles it.
        across->setValue(across->maximum());
        const int alpha = rowOf(QStringLiteral("Alpha one"));
        const QRect box = list()->visualRect(list()->Model()->index(alpha, 4));
        QVERIFY(list()->viewport()->rect().contains(box));
        const bool favourite = list()->CellCheck(alpha, 4);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(list()->CellCheck(alpha, 4), !favourite);

        // A new size lays the columns out afresh to fit the viewport: no horizontal bar, and the
        // "M" column back at 30 pixels.
        w()->setBounds({40, 50, 560, 320});
        QTRY_COMPARE(header->length(), list()->viewport()->width());
        QTRY_VERIFY(!across->isVisible());
        QCOMPARE(header->sectionSize(3), 30);
    }

    void showSkeldrakeShowsTheWindow()
    {
        // The menu's first action shows the window and the second quits.
        start();
        QVERIFY(!w()->isVisible());
        app->menu->actions().first()->trigger();
        QVERIFY(w()->isVisible());
        app->menu->actions().first()->trigger();  // visible: brought to the front
        QVERIFY(w()->isVisible());

        // "Quit" quits as File > Quit does: the window saves, the store closes.
        app->menu->actions().at(1)->trigger();
        // Quitting saves the preferences, so Idx is written, and then closes the store.
        QVERIFY(app->isQuitting());
        QVERIFY(!Globals::DB->IsConnected());
        QVERIFY(!SupPrefs::GetPref(QStringLiteral("Idx")).isEmpty());
    }

    // A search of any length searches, with no error box at any key (SQLite's
    // own LIKE refuses patterns over 50 000 bytes).
    void longSearchesGiveNoDatabaseError_data()
    {
        // 60 000 "a" is 60 000 bytes. 12 600 emoji of 4 UTF-8 bytes each come to 50 400 bytes,
        // though only 25 200 UTF-16 units. Both pass SQLite's limit and match nothing, while 60
        // 000 "%" match all eight rows.
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("rows");
        QTest::newRow("60 000 letters") << QString(60000, QLatin1Char('a')) << 0;
        QTest::newRow("12 600 emoji") << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(12600) << 0;
        QTest::newRow("60 000 wildcards") << QString(60000, QLatin1Char('%')) << 8;
    }
    void longSearchesGiveNoDatabaseError()
    {
        QFETCH(QString, pasted);
        QFETCH(int, rows);
        start();
        showMainWindow();
        KxSearchField* field = w()->KxSearchField1();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // No modal window may appear at any step below.
        ModalAnswerer answerer;
        QGuiApplication::clipboard()->setText(pasted);
        platform::DispatchMenuCommand(QStringLiteral("EditPaste"));
        QCOMPARE(field->Text(), pasted);
        QCOMPARE(list()->ListCount(), rows);
        // Return, End, Backspace and "%" each touch the search, and the row count must not change:
        // ending in "%" still matches nothing for the letters or the emoji, and everything for the
        // wildcards.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Percent);
        QCOMPARE(list()->ListCount(), rows);
        QCoreApplication::processEvents();
        QCOMPARE(answerer.seen.size(), 0);
    }

    void controlASelectsAll()
    {
        start();
        showMainWindow();
        list()->setFocus();
        // A plain A may select a row by type-ahead, but never rows 1 and 7 together; Control+A
        // selects every row.
        QTest::keyClick(list(), Qt::Key_A);  // type-ahead at most; not all
        QVERIFY(!list()->Selected(1) || !list()->Selected(7));
        QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
        for (int r = 0; r < list()->ListCount(); ++r)
            QVERIFY(list()->Selected(r));
    }

    void rowsAlternateTheirBackground()
    {
        start();
        QList<int> brushes;
        // The stub's second function records each brush number asked for and answers with the
        // components 0.5, 0.5, 0.5, 1.0. The source is reset before any check, so a failing
        // QCOMPARE cannot leave the stub to later slots.
        Globals::SetThemeColorSource({[] { return true; }, [&](int brush) {
                                          brushes << brush;
                                          return QList<qreal>{0.5, 0.5, 0.5, 1.0};
                                      }});
        platform::RecordingGraphics g(100, 20);
        for (int row = 0; row < 4; ++row)
            QVERIFY(!w()->Listbox1_CellBackgroundPaint(g, row, 1));
        Globals::SetThemeColorSource({});
        QCOMPARE(brushes, (QList<int>{56, 57, 56, 57}));
        QCOMPARE(g.calls.size(), 4);
        QCOMPARE(g.calls[0].args, (QList<QVariant>{0, 0, 100, 20}));
    }

    // A store whose table is gone: the list stays empty, and the row
    // operations report the database's error.
    void failedStatementsAreReported()
    {
        start();
        showMainWindow();
        const int gamma = rowOf(QStringLiteral("Gamma"));
        // Renaming the table through the app's own connection leaves the list showing rows that
        // the store no longer holds under that name.
        QVERIFY(Globals::DB->SQLExecute(QStringLiteral("ALTER TABLE Jottle RENAME TO Gone")));
        QVERIFY(Globals::DB->Commit());

        ModalAnswerer answerer;
        list()->setSelected(gamma, true);  // the notes pane asks the store
        // QTRY waits for the report that the pane's read brings up.
        QTRY_COMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].className, QStringLiteral("NotifyBoxWindow"));
        QVERIFY(answerer.seen[0].texts.join(QLatin1Char(' ')).contains(QStringLiteral("Database error: 1\nno such table: Jottle")));

        const bool shown = list()->CellCheck(gamma, 3);
        clickCell(gamma, 3);
        QTRY_COMPARE(answerer.seen.size(), 2);
        QCOMPARE(list()->CellCheck(gamma, 3), shown);  // nothing was stored

        const QStringList menu = statusMenu();
        // The refill finds no table: the list empties, one more report comes up, and the menu
        // stays as it was.
        w()->UpdateList(0);
        QCOMPARE(list()->ListCount(), 0);
        // A failed refill says so, once, and leaves the menu as it was.
        QCOMPARE(answerer.seen.size(), 3);
        QVERIFY(answerer.seen[2].texts.contains(QStringLiteral("Database error: 1\nno such table: Jottle")));
        QCOMPARE(statusMenu(), menu);
    }
};

// QTEST_MAIN builds the application object and runs every private slot, with init() and cleanup()
// around each. The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
