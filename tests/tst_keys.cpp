// Key equivalents and the keyboard focus in the main window, driven by real X
// key and pointer events on a display of its own under a window manager.
#include "app/App.h"
#include "app/Globals.h"
#include "platform/storage/Database.h"
#include "platform/widgets/MenuDispatch.h"
#include "tests/support/InProcessApp.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/OtherConnection.h"
#include "tests/support/WindowManager.h"
#include "windows/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextCursor>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

const QByteArray fixture = R"(
[Dock
>Alpha one
:⌘A
^True
%True
?first note
>Beta two
:⌘B
^False
%False
?
[Mail
>Gamma
:⌘G
^False
%True
?
)";

const QByteArray prefs = "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=False\nColourIcon=True\n"
                         "Filter=0\nIdx=-1\nPrint=0\n";

bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// Counts keys going up anywhere in the program: once the last key of a
// combination is up, the program has dealt with its press.
class KeyUps : public QObject {
public:
    KeyUps() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt)
                ++count;
        }
        return false;
    }
};

}  // namespace

class KeysTest : public QObject, testsupport::InProcessApp {
    Q_OBJECT

    KxSearchField* field() const { return w()->KxSearchField1(); }

    void showWindow()
    {
        // The toolkit takes a hidden window's focus away only a moment after
        // the hide; a window shown again before that never becomes active.
        QTRY_VERIFY(QGuiApplication::focusWindow() == nullptr || w()->isVisible());
        showMainWindow();
    }

    void focusOn(QWidget* control)
    {
        control->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), control);
    }

    // Types a combination such as "ctrl+c" into the focused window and waits
    // until the program has seen it.
    void type(const QString& keys)
    {
        KeyUps ups;
        QVERIFY(xdotool({QStringLiteral("key"), keys}));
        QTRY_VERIFY(ups.count > 0);
        QTest::qWait(50);
    }

    void clickAt(QPoint global)
    {
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    }

    // Types each combination of a space-separated list in turn.
    void typeEach(const QString& keys)
    {
        for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            type(key);
    }

    int rowOf(const QString& description) const
    {
        platform::Listbox* list = w()->Listbox1();
        for (int row = 0; row < list->ListCount(); ++row) {
            if (list->Cell(row, 0) == description)
                return row;
        }
        return -1;
    }

    // A flag as another program reads it in the store.
    QString stored(const char* field, const QString& description) const
    {
        testsupport::OtherConnection other(home->databaseFile());
        return other.value(QStringLiteral("SELECT %1 FROM Jottle WHERE Description = '%2'")
                               .arg(QLatin1String(field), description));
    }

    bool inStatusMenu(const QString& description) const
    {
        for (QAction* item : app->menu->actions()) {
            if (item->text().startsWith(description + QStringLiteral(" = ")))
                return true;
        }
        return false;
    }

    // Opens the Edit menu with a real click, as the user would.
    QMenu* openEditMenu()
    {
        QMenuBar* bar = w()->MenuBar();
        QAction* edit = platform::FindMenuItem(bar, QStringLiteral("EditMenu"));
        if (!edit || !edit->menu())
            return nullptr;
        clickAt(bar->mapToGlobal(bar->actionGeometry(edit).center()));
        if (!QTest::qWaitFor([&] { return edit->menu()->isVisible(); }, 10000))
            return nullptr;
        return edit->menu();
    }

    // The Edit items that are on while the menu is open, by name.
    static QStringList enabledItems(QMenu* menu)
    {
        QStringList on;
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator() && item->isEnabled())
                on << item->objectName();
        }
        return on;
    }

    QString focusName() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }

private slots:
    void initTestCase()
    {
        makeHome(fixture, prefs);
        startApp({.menuBar = true});
    }

    void cleanupTestCase() { tearDown(); }

    // The window opens with the focus in the search field, so typing at once
    // searches; the tab order is the layout's: before the field come the
    // filter and the buttons. First of the tests: the window's first showing.
    void typingAtOnceSearches()
    {
        showWindow();
        QCOMPARE(focusName(), QStringLiteral("KxSearchField1"));
        typeEach(QStringLiteral("g a m"));
        QCOMPARE(field()->Text(), QStringLiteral("gam"));
        QTRY_COMPARE(w()->Listbox1()->ListCount(), 1);
        QCOMPARE(w()->Listbox1()->Cell(0, 0), QStringLiteral("Gamma"));
        QStringList backwards;
        for (int i = 0; i < 3; ++i) {
            type(QStringLiteral("shift+Tab"));
            backwards << focusName();
        }
        QCOMPARE(backwards, (QStringList{"pmFilter", "btnHelp", "btnAbout"}));
        typeEach(QStringLiteral("Tab Tab Tab Tab"));
        QCOMPARE(focusName(), QStringLiteral("Listbox1"));
        field()->setText(QString());
        w()->UpdateList(-1);
    }

    // A clipboard key does what its Edit item would do, and nothing when the
    // item is disabled: Copy and Cut need a selection, Paste needs text on the
    // clipboard.
    void clipboardKeysFollowTheirItems_data()
    {
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLen");
        QTest::addColumn<QVariant>("clipboard");  // a text or a picture
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("clipboardAfter");

        const QImage picture = [] {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            return image;
        }();
        const QVariant kept = QStringLiteral("kept");
        QTest::newRow("copy without a selection") << 2 << 0 << kept << "ctrl+c" << "hello" << kept;
        QTest::newRow("cut without a selection") << 2 << 0 << kept << "ctrl+x" << "hello" << kept;
        QTest::newRow("copy a selection") << 1 << 3 << kept << "ctrl+c" << "hello" << QVariant(QStringLiteral("ell"));
        QTest::newRow("cut a selection") << 1 << 3 << kept << "ctrl+x" << "ho" << QVariant(QStringLiteral("ell"));
        QTest::newRow("paste a picture") << 0 << 5 << QVariant(picture) << "ctrl+v" << "hello" << QVariant(picture);
        QTest::newRow("paste a text") << 0 << 5 << kept << "ctrl+v" << "kept" << kept;
        QTest::newRow("select all") << 1 << 0 << kept << "ctrl+a" << "hello" << kept;
    }
    void clipboardKeysFollowTheirItems()
    {
        QFETCH(int, selStart);
        QFETCH(int, selLen);
        QFETCH(QVariant, clipboard);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QVariant, clipboardAfter);

        showWindow();
        focusOn(field());
        field()->setText(QStringLiteral("hello"));
        field()->setSelStart(selStart);
        field()->setSelLen(selLen);
        if (clipboard.typeId() == QMetaType::QImage)
            QGuiApplication::clipboard()->setImage(clipboard.value<QImage>());
        else
            QGuiApplication::clipboard()->setText(clipboard.toString());

        type(keys);

        QCOMPARE(field()->Text(), text);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        if (clipboardAfter.typeId() == QMetaType::QImage) {
            QVERIFY(data->hasImage());
            QVERIFY(!data->hasText());
        } else {
            QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter.toString());
        }
        QVERIFY(w()->isVisible());
    }

    // Home, End, their Shift forms and Select All in the search field, as real
    // keys; Select All also from the Edit menu. The list keeps its own
    // Control+A.
    void searchFieldCaretKeys_data()
    {
        QTest::addColumn<int>("caret");
        QTest::addColumn<QStringList>("keys");  // xdotool key names; "menu" chooses Edit ▸ Select All
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLen");
        // The text is "hello world".
        QTest::newRow("Home") << 5 << QStringList{"Home"} << 0 << 0;
        QTest::newRow("End") << 5 << QStringList{"End"} << 11 << 0;
        QTest::newRow("Shift+Home") << 5 << QStringList{"shift+Home"} << 0 << 5;
        QTest::newRow("Shift+End") << 5 << QStringList{"shift+End"} << 5 << 6;
        QTest::newRow("Shift+End, then Shift+Home") << 5 << QStringList{"shift+End", "shift+Home"} << 0 << 5;
        QTest::newRow("Shift+Left, then Shift+End") << 5 << QStringList{"shift+Left", "shift+End"} << 5 << 6;
        QTest::newRow("Control+A") << 5 << QStringList{"ctrl+a"} << 0 << 11;
        QTest::newRow("Select All from the Edit menu") << 5 << QStringList{"menu"} << 0 << 11;
    }
    void searchFieldCaretKeys()
    {
        QFETCH(int, caret);
        QFETCH(QStringList, keys);
        QFETCH(int, selStart);
        QFETCH(int, selLen);
        showWindow();
        focusOn(field());
        field()->setText(QStringLiteral("hello world"));
        field()->setSelStart(caret);
        field()->setSelLen(0);
        w()->Listbox1()->clearSelection();
        for (const QString& key : std::as_const(keys)) {
            if (key != QLatin1String("menu")) {
                type(key);
                continue;
            }
            QMenuBar* bar = w()->MenuBar();
            QAction* edit = platform::FindMenuItem(bar, QStringLiteral("EditMenu"));
            QAction* selectAll = platform::FindMenuItem(bar, QStringLiteral("EditSelectAll"));
            QVERIFY(edit && edit->menu() && selectAll);
            clickAt(bar->mapToGlobal(bar->actionGeometry(edit).center()));
            QTRY_VERIFY(edit->menu()->isVisible());
            QVERIFY(selectAll->isEnabled());
            QTest::mouseClick(edit->menu(), Qt::LeftButton, {}, edit->menu()->actionGeometry(selectAll).center());
            QTRY_VERIFY(!edit->menu()->isVisible());
        }
        QCOMPARE(field()->SelStart(), selStart);
        QCOMPARE(field()->SelLen(), selLen);
        QCOMPARE(field()->Text(), QStringLiteral("hello world"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field()));
        QCOMPARE(w()->Listbox1()->SelCount(), 0);
    }

    // Control+W and Control+M hide the window whichever control has the focus.
    void windowKeysWhateverHasTheFocus_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("keys");
        for (const char* control : {"pmFilter", "KxSearchField1", "Listbox1", "edNotes", "btnAdd", "btnAbout"}) {
            for (const char* keys : {"ctrl+w", "ctrl+m"})
                QTest::addRow("%s %s", control, keys) << QString::fromLatin1(control) << QString::fromLatin1(keys);
        }
    }
    void windowKeysWhateverHasTheFocus()
    {
        QFETCH(QString, control);
        QFETCH(QString, keys);
        showWindow();
        QWidget* target = w()->Client()->findChild<QWidget*>(control);
        QVERIFY(target);
        focusOn(target);
        const int filter = w()->pmFilter()->ListIndex();
        QVERIFY(xdotool({QStringLiteral("key"), keys}));
        QTRY_VERIFY(!w()->isVisible());
        QCOMPARE(w()->pmFilter()->ListIndex(), filter);  // no type-ahead either
    }

    // A filter chosen with the mouse leaves the keyboard focus where it was,
    // so the window's keys and the search field's typing go on working.
    void choosingAFilterWithTheMouseKeepsTheFocus()
    {
        showWindow();
        w()->pmFilter()->setListIndex(0);
        focusOn(w()->Listbox1());

        platform::PopupMenu* filter = w()->pmFilter();
        clickAt(filter->mapToGlobal(filter->rect().center()));
        QTRY_VERIFY(filter->view()->isVisible());
        QAbstractItemView* rows = filter->view();
        const QRect favourites = rows->visualRect(rows->model()->index(1, 0));
        QVERIFY(favourites.isValid());
        QTest::qWait(300);  // a release too soon after the press counts as part of the opening click
        clickAt(rows->viewport()->mapToGlobal(favourites.center()));
        QTRY_COMPARE(filter->ListIndex(), 1);
        QTRY_VERIFY(!rows->isVisible());
        QTest::qWait(100);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w()->Listbox1()));

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+w")}));
        QTRY_VERIFY(!w()->isVisible());
        w()->pmFilter()->setListIndex(0);
    }

    // Space ticks the "M" box of the row with the focus frame and Shift+Space
    // its "F" box, through the store as a click does: the status-bar menu
    // follows "M", and a second press takes the flag back.
    void spaceTogglesTheFlagsOfTheCurrentRow_data()
    {
        QTest::addColumn<QString>("click");  // the row clicked first; empty: chosen by a refill
        QTest::addColumn<QString>("keys");   // typed before the toggle
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<QString>("row");    // the row whose flag flips
        QTest::newRow("space: M of the clicked row") << "Beta two" << "" << "space" << "Beta two";
        QTest::newRow("shift+space: F of the clicked row") << "Beta two" << "" << "shift+space" << "Beta two";
        QTest::newRow("space after Down") << "Alpha one" << "Down" << "space" << "Beta two";
        QTest::newRow("shift+space after Up") << "Gamma" << "Up" << "shift+space" << "Beta two";
        QTest::newRow("space on the row a refill selected") << "" << "" << "space" << "Beta two";
    }
    void spaceTogglesTheFlagsOfTheCurrentRow()
    {
        QFETCH(QString, click);
        QFETCH(QString, keys);
        QFETCH(QString, toggle);
        QFETCH(QString, row);
        showWindow();
        platform::Listbox* list = w()->Listbox1();
        w()->UpdateList(click.isEmpty() ? rowOf(row) : -1);
        QTRY_VERIFY(list->ListCount() == 3);
        focusOn(list);
        if (!click.isEmpty()) {
            const QRect cell = list->visualRect(list->Model()->index(rowOf(click), 0));
            clickAt(list->viewport()->mapToGlobal(cell.center()));
            QTRY_COMPARE(list->ListIndex(), rowOf(click));
        }
        typeEach(keys);

        const bool m = toggle == QLatin1String("space");
        const char* field = m ? "MenuBar" : "Favourite";
        const int column = m ? 3 : 4;
        const int at = rowOf(row);
        const QString before = stored(field, row);
        const bool listed = inStatusMenu(row);
        QVERIFY(before == QLatin1String("0") || before == QLatin1String("1"));
        for (int press = 1; press <= 2; ++press) {
            type(toggle);
            const bool on = (before == QLatin1String("1")) != (press == 1);
            QCOMPARE(stored(field, row), QString::number(on));
            QCOMPARE(list->CellCheck(at, column), on);
            QCOMPARE(inStatusMenu(row), m ? on : listed);
            QCOMPARE(list->ListIndex(), at);
            QCOMPARE(list->SelCount(), 1);
        }
        // The other rows and the other flag are left alone.
        QCOMPARE(stored(m ? "Favourite" : "MenuBar", row), QString::number(list->CellCheck(at, m ? 4 : 3)));
        QCOMPARE(stored("MenuBar", QStringLiteral("Alpha one")), QStringLiteral("1"));
        QCOMPARE(stored("Favourite", QStringLiteral("Gamma")), QStringLiteral("1"));
    }

    // A space typed among letters, to jump to a row by its text, belongs to
    // the search: no flag flips.
    void typingAheadKeepsTheFlags()
    {
        showWindow();
        platform::Listbox* list = w()->Listbox1();
        w()->UpdateList(rowOf(QStringLiteral("Alpha one")));
        QTRY_VERIFY(list->ListCount() == 3);
        focusOn(list);
        const QString before = stored("MenuBar", QStringLiteral("Alpha one")) + stored("MenuBar", QStringLiteral("Beta two"));
        KeyUps ups;
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("beta two")}));
        QTRY_VERIFY(ups.count >= 8);
        QTRY_COMPARE(list->CurrentRow(), rowOf(QStringLiteral("Beta two")));
        QCOMPARE(stored("MenuBar", QStringLiteral("Alpha one")) + stored("MenuBar", QStringLiteral("Beta two")), before);
        QCOMPARE(list->CellCheck(rowOf(QStringLiteral("Beta two")), 3), before.endsWith(QLatin1Char('1')));
    }

    // The Menu key and Shift+F10 open the current row's menu at that row, as
    // a right click there does: Delete removes a personal shortcut and is off
    // for a shipped one. The row is the one with the focus frame, selected
    // first when it is not.
    void menuKeyOpensTheRowsMenu_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("move");  // from the first row to the row
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("personal");
        QTest::newRow("Menu on a personal row") << "Menu" << "Down" << "Mine" << true;
        QTest::newRow("Shift+F10 on a personal row") << "shift+F10" << "Down" << "Mine" << true;
        QTest::newRow("Menu on a row with the focus frame only") << "Menu" << "ctrl+Down" << "Mine" << true;
        QTest::newRow("Menu on a shipped row") << "Menu" << "Down" << "Gamma" << false;
        QTest::newRow("Shift+F10 on a shipped row") << "shift+F10" << "Down" << "Beta two" << false;
    }
    void menuKeyOpensTheRowsMenu()
    {
        QFETCH(QString, keys);
        QFETCH(QString, move);
        QFETCH(QString, row);
        QFETCH(bool, personal);
        showWindow();
        QVERIFY(Globals::DB->SQLExecute(QStringLiteral("DELETE FROM Jottle WHERE Category = 'Personal'")));
        QVERIFY(Globals::DB->SQLExecute(QStringLiteral("INSERT INTO Jottle (Description, Shortcut, Category, MenuBar, "
                                                       "Favourite, Notes) VALUES ('Mine', '⌘M', 'Personal', 0, 0, '')")));
        QVERIFY(Globals::DB->Commit());
        platform::Listbox* list = w()->Listbox1();
        w()->UpdateList(-1);
        QTRY_COMPARE(list->ListCount(), 4);
        focusOn(list);
        clickAt(list->viewport()->mapToGlobal(list->visualRect(list->Model()->index(0, 0)).center()));
        QTRY_COMPARE(list->CurrentRow(), 0);
        while (list->CurrentRow() < rowOf(row)) {
            const int before = list->CurrentRow();
            type(move);
            QCOMPARE(list->CurrentRow(), before + 1);
        }
        const QRect cell = list->visualRect(list->Model()->index(rowOf(row), 0));
        const QRect rowArea(list->viewport()->mapToGlobal(QPoint(0, cell.top())), QSize(list->viewport()->width(), cell.height()));

        QRect menuAt;
        QStringList items;
        bool enabled = false;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || menuAt.isValid())
                return;
            menuAt = menu->geometry();
            for (QAction* item : menu->actions())
                items << item->text();
            enabled = !menu->actions().isEmpty() && menu->actions().first()->isEnabled();
            // Chosen from the keyboard too.
            xdotool({QStringLiteral("key"), enabled ? QStringLiteral("Down") : QStringLiteral("Escape")});
            if (enabled)
                xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        });
        answer.start();
        type(keys);
        QTRY_VERIFY(menuAt.isValid());
        QTRY_VERIFY(!QApplication::activePopupWidget());
        answer.stop();

        QCOMPARE(items, QStringList{QStringLiteral("Delete")});
        QCOMPARE(enabled, personal);
        // Hanging from the row, its text left readable.
        QVERIFY2(rowArea.contains(menuAt.topLeft()) && menuAt.top() == rowArea.bottom(),
                 qPrintable(QStringLiteral("menu at %1,%2, row at %3,%4 %5x%6")
                                .arg(menuAt.x()).arg(menuAt.y()).arg(rowArea.x())
                                .arg(rowArea.y()).arg(rowArea.width()).arg(rowArea.height())));
        QTRY_COMPARE(rowOf(row) < 0, personal);
        QCOMPARE(stored("MenuBar", row).isEmpty(), personal);
        QCOMPARE(list->ListCount(), personal ? 3 : 4);
        QVERIFY(stored("MenuBar", QStringLiteral("Alpha one")) == QLatin1String("1"));
    }

    // The notes pane copies and selects all from the keyboard and from the
    // Edit menu, whose items follow what the pane can do: Copy with a
    // selection, Select All with text, nothing else in a text that cannot
    // change.
    void notesPaneCopiesAndSelectsAll_data()
    {
        QTest::addColumn<bool>("selection");  // "first note" selected first
        QTest::addColumn<QString>("how");     // keys, or the Edit item chosen
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("selected");
        const QString whole = QStringLiteral("Alpha one : ⌘A\n\nfirst note");
        QTest::newRow("Control+C") << true << "ctrl+c" << "first note" << "first note";
        QTest::newRow("Copy from the menu") << true << "EditCopy" << "first note" << "first note";
        QTest::newRow("Control+C without a selection") << false << "ctrl+c" << "kept" << "";
        QTest::newRow("Control+A") << false << "ctrl+a" << "kept" << whole;
        QTest::newRow("Select All from the menu") << true << "EditSelectAll" << "kept" << whole;
        QTest::newRow("Control+A, then Control+C") << false << "ctrl+a ctrl+c" << whole << whole;
    }
    void notesPaneCopiesAndSelectsAll()
    {
        QFETCH(bool, selection);
        QFETCH(QString, how);
        QFETCH(QString, clipboard);
        QFETCH(QString, selected);
        showWindow();
        field()->setText(QString());
        w()->UpdateList(rowOf(QStringLiteral("Alpha one")));
        platform::TextArea* notes = w()->edNotes();
        QTRY_COMPARE(notes->Text(), QStringLiteral("Alpha one : ⌘A\n\nfirst note"));
        focusOn(notes);
        QTextCursor cursor = notes->textCursor();
        cursor.clearSelection();
        if (selection) {
            cursor.setPosition(static_cast<int>(notes->Text().indexOf(QStringLiteral("first note"))));
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        notes->setTextCursor(cursor);
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

        QMenu* edit = openEditMenu();
        QVERIFY(edit);
        QStringList expected{QStringLiteral("EditUndo")};
        if (selection)
            expected << QStringLiteral("EditCopy");
        expected << QStringLiteral("EditSelectAll");
        QCOMPARE(enabledItems(edit), expected);
        if (how.startsWith(QLatin1String("Edit"))) {
            QAction* item = platform::FindMenuItem(w()->MenuBar(), how);
            QVERIFY(item);
            QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(item).center());
            QTRY_VERIFY(!edit->isVisible());
        } else {
            type(QStringLiteral("Escape"));
            QTRY_VERIFY(!edit->isVisible());
            if (w()->MenuBar()->activeAction())
                type(QStringLiteral("Escape"));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(notes));
            typeEach(how);
        }

        QTRY_COMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(notes->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), selected);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(notes));
        QCOMPARE(w()->Listbox1()->ListIndex(), rowOf(QStringLiteral("Alpha one")));
    }

    // Every menu opens from the keyboard: its access key with Alt, or F10 for
    // the first; arrows move on to the next menu.
    void menusOpenFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("menu");
        QTest::newRow("alt+f") << "alt+f" << "FileMenu";
        QTest::newRow("alt+e") << "alt+e" << "EditMenu";
        QTest::newRow("alt+h") << "alt+h" << "HelpMenu";
        QTest::newRow("F10") << "F10" << "FileMenu";
        QTest::newRow("F10 then Right") << "F10 Right" << "EditMenu";
        QTest::newRow("F10 from the search field") << "Tab F10" << "FileMenu";
    }
    void menusOpenFromTheKeyboard()
    {
        QFETCH(QString, keys);
        QFETCH(QString, menu);
        showWindow();
        focusOn(w()->Listbox1());
        QMenu* opened = platform::FindMenuItem(w()->MenuBar(), menu)->menu();
        QVERIFY(opened);
        if (keys.startsWith(QLatin1String("Tab"))) {
            focusOn(field());
            keys = keys.mid(4);
        }
        typeEach(keys);
        QTRY_VERIFY(opened->isVisible());
        type(QStringLiteral("Escape"));
        QTRY_VERIFY(!opened->isVisible());
        if (QApplication::activePopupWidget() || w()->MenuBar()->activeAction())
            type(QStringLiteral("Escape"));
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    // F1 runs the Help menu's manual item whichever control has the focus;
    // a missing manual is reported as the item reports it.
    void f1OpensTheManual_data()
    {
        QTest::addColumn<QString>("control");
        for (const char* control : {"KxSearchField1", "Listbox1", "edNotes", "btnAdd"})
            QTest::newRow(control) << QString::fromLatin1(control);
    }
    void f1OpensTheManual()
    {
        QFETCH(QString, control);
        const QString manual = folder->resources() + QStringLiteral("/help.pdf");
        QFile::remove(manual);
        showWindow();
        focusOn(w()->Client()->findChild<QWidget*>(control));
        testsupport::ModalAnswerer answerer;
        // The message takes the key's release.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
        QTRY_COMPARE(answerer.seen.size(), 1);
        QVERIFY(answerer.seen[0].texts.contains(QStringLiteral("User manual was not found, it is missing.")));
    }

    // A dialog opened from the keyboard has a control with the focus, which
    // Tab moves along its tab chain, and closes from the keyboard.
    void dialogsTakeKeysAtOnce_data()
    {
        QTest::addColumn<QString>("from");   // the main window's control with the focus
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("afterTab");
        QTest::addColumn<QString>("close");
        QTest::newRow("About from the Help menu, Escape")
            << "Listbox1" << "alt+h a" << "AboutWindow" << "btnOk" << "btnOk" << "Escape";
        QTest::newRow("About from its button, Return") << "btnAbout" << "space" << "AboutWindow" << "btnOk" << "btnOk" << "Return";
        QTest::newRow("About, Space on OK") << "btnAbout" << "space" << "AboutWindow" << "btnOk" << "btnOk" << "space";
        QTest::newRow("Add, Escape") << "btnAdd" << "space" << "AddWindow" << "edDescription" << "edShortcut" << "Escape";
        QTest::newRow("Preferences from the Help menu, OK by Space")
            << "KxSearchField1" << "alt+h p" << "PrefsWindow" << "btnCancel" << "btnOK" << "space";
        QTest::newRow("Preferences, Escape") << "btnPrefs" << "space" << "PrefsWindow" << "btnCancel" << "btnOK" << "Escape";
        QTest::newRow("Print, Cancel by Space") << "btnPrint" << "space" << "PrintWindow" << "btnPrint" << "btnCancel" << "space";
        QTest::newRow("message, Return") << "btnPrint" << "space" << "NotifyWindow" << "btnOk" << "btnOk" << "Return";
        // Return and Enter press the focused button; in a text field they
        // press nothing, for no button is the default.
        QTest::newRow("About by Return on its button") << "btnAbout" << "Return" << "AboutWindow" << "btnOk" << "btnOk" << "Escape";
        QTest::newRow("Add by Enter on its button, Cancel by Return")
            << "btnAdd" << "KP_Enter" << "AddWindow" << "edDescription" << "edShortcut" << "Tab Tab Tab Tab Tab Return";
        QTest::newRow("Add, Return in a field presses nothing")
            << "btnAdd" << "Return" << "AddWindow" << "edDescription" << "edShortcut" << "Return KP_Enter Escape";
        QTest::newRow("Preferences by Return on its button, OK by Return")
            << "btnPrefs" << "Return" << "PrefsWindow" << "btnCancel" << "btnOK" << "Return";
        QTest::newRow("Preferences, Cancel by Enter")
            << "btnPrefs" << "space" << "PrefsWindow" << "btnCancel" << "btnOK" << "shift+Tab KP_Enter";
        QTest::newRow("Print by Enter on its button, Cancel by Return")
            << "btnPrint" << "KP_Enter" << "PrintWindow" << "btnPrint" << "btnCancel" << "Return";
        QTest::newRow("message by Return on Print, Enter") << "btnPrint" << "Return" << "NotifyWindow" << "btnOk" << "btnOk" << "KP_Enter";
    }
    void dialogsTakeKeysAtOnce()
    {
        QFETCH(QString, from);
        QFETCH(QString, open);
        QFETCH(QString, dialog);
        QFETCH(QString, focus);
        QFETCH(QString, afterTab);
        QFETCH(QString, close);
        showWindow();
        // The message: printing with nothing listed.
        field()->setText(dialog == QLatin1String("NotifyWindow") ? QStringLiteral("no such row") : QString());
        w()->UpdateList(0);
        focusOn(w()->Client()->findChild<QWidget*>(from));

        testsupport::ModalAnswerer answerer;
        QString focused;
        QString tabbed;
        bool closed = false;
        answerer.setAnswer([&](QWidget* window) {
            QPointer<QWidget> shown(window);
            [&] {
                QTRY_VERIFY(window->isActiveWindow());
                focused = focusName();
                type(QStringLiteral("Tab"));
                tabbed = focusName();
                typeEach(close);
                QTRY_VERIFY(!shown || !shown->isVisible());
                closed = true;
            }();
            if (shown && shown->isVisible())
                shown->close();  // a failed check must not leave the test waiting in the dialog
        });
        typeEach(open);
        QTRY_VERIFY(closed);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].className, dialog);
        QCOMPARE(focused, focus);
        QCOMPARE(tabbed, afterTab);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        field()->setText(QString());
        w()->UpdateList(0);
    }

    // The first menu opened after a dialog closes is enabled as the main
    // window's menu, whether or not the window manager has made the window
    // active again yet.
    void menuAfterADialogCloses()
    {
        showWindow();
        focusOn(field());
        testsupport::ModalAnswerer answerer(QStringLiteral("btnOk"));
        w()->btnAbout_Action();
        QCOMPARE(answerer.seen.size(), 1);

        QMenuBar* bar = w()->MenuBar();
        QAction* help = platform::FindMenuItem(bar, QStringLiteral("HelpMenu"));
        QVERIFY(help && help->menu());
        QStringList enabled;
        bool opened = false;
        connect(help->menu(), &QMenu::aboutToShow, this, [&] {
            QTimer::singleShot(0, this, [&] {
                opened = true;
                for (QAction* item : help->menu()->actions())
                    enabled << item->objectName() + (item->isEnabled() ? QString() : QStringLiteral(" (off)"));
                help->menu()->close();
            });
        });
        clickAt(bar->mapToGlobal(bar->actionGeometry(help).center()));
        QTRY_VERIFY(opened);
        QCOMPARE(enabled, (QStringList{"HelpHelp", "HelpWebsite", "HelpAbout", "HelpPreferences"}));
        disconnect(help->menu(), nullptr, this, nullptr);
    }
};

SKELDRAKE_TEST_MAIN_UNDER_WINDOW_MANAGER(KeysTest)
#include "tst_keys.moc"
