// What assistive technologies see of the main window: the search field as an
// editable text with its caret, selection and changes, the list as a table
// whose flags are check boxes, and the names of the list, the filter and the
// notes pane.
#include "app/Globals.h"
#include "platform/storage/Database.h"
#include "tests/support/InProcessApp.h"
#include "windows/MainWindow.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QApplication>
#include <QTest>
#include <memory>

namespace {

// The store the tests run on holds two entries whose descriptions the test later finds as "Alpha
// one" and "Beta two", so the list shows two rows, and their order is looked up rather than
// assumed.
const QByteArray fixture = "[Dock\n>Alpha one\n:⌘A\n^True\n%True\n?first note\n>Beta two\n:⌘B\n^False\n%False\n?\n";
const QByteArray prefs = "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=False\nColourIcon=True\n"
                         "Filter=0\nIdx=-1\nPrint=0\n";

// The accessibility events raised for one object, as text.
QStringList& events()
{
    // A function-local static holds the text of the recorded events, shared by record and the test
    // slots; each test clears it just before the steps whose events it compares whole.
    static QStringList list;
    return list;
}
// The only object whose events record keeps; init sets it to the field and listFlagsAreCheckBoxes
// sets it to the list, so events raised by any other widget are dropped.
QObject* watched = nullptr;

// Installed in initTestCase as the accessibility update handler, so it is called for every event
// the application raises; it turns the watched object's events into short strings.
void record(QAccessibleEvent* event)
{
    // A list's cells are no objects of their own: their events come from
    // their interface, whose table is the list.
    QAccessibleInterface* iface = event->object() ? nullptr : event->accessibleInterface();
    // A cell's parent interface is the table, whose object is the list widget, so a cell event
    // counts as the list's; an event that carries an object is matched on that object.
    QObject* source = iface && iface->parent() ? iface->parent()->object() : event->object();
    if (source != watched)
        return;
    switch (event->type()) {
    case QAccessible::StateChanged:
        // Only a change of the checked flag on a cell is kept, written as the cell's name (its
        // column heading), its row and its new state, the same way the expected strings are built
        // with arg.
        if (static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().checked && iface) {
            events() << QStringLiteral("checked %1 %2 %3")
                            .arg(iface->text(QAccessible::Name))
                            .arg(iface->tableCellInterface()->rowIndex())
                            .arg(iface->state().checked);
        }
        break;
    case QAccessible::Focus:
        // Focus events count only when the focused interface is a table cell, so focus landing on
        // the field or on the list as a whole leaves the list of events unchanged.
        if (QAccessibleInterface* focused = event->accessibleInterface(); focused && focused->tableCellInterface())
            events() << QStringLiteral("focus %1 %2").arg(focused->role()).arg(focused->text(QAccessible::Name));
        break;
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        events() << QStringLiteral("insert %1 %2").arg(e->changePosition()).arg(e->textInserted());
        break;
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        events() << QStringLiteral("remove %1 %2").arg(e->changePosition()).arg(e->textRemoved());
        break;
    }
    case QAccessible::TextCaretMoved:
        events() << QStringLiteral("caret %1").arg(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
        break;
    case QAccessible::TextSelectionChanged: {
        auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
        events() << QStringLiteral("selection %1 %2").arg(e->selectionStart()).arg(e->selectionEnd());
        break;
    }
    default: break;
    }
}

}  // namespace

// Runs the program inside this process through InProcessApp, whose w() is the main window, so the
// test reaches widgets and their accessible interfaces directly.
class AccessibleTest : public QObject, testsupport::InProcessApp {
    Q_OBJECT

    KxSearchField* field() const { return w()->KxSearchField1(); }
    // Each call asks QAccessible again for the field's interface, so a test reads the state the
    // field has at that moment.
    QAccessibleInterface* iface() const { return QAccessible::queryAccessibleInterface(field()); }
    QAccessibleTextInterface* text() const { return iface()->textInterface(); }

private slots:
    // The home and prefs must exist before the app starts, and the handler is installed before the
    // window is shown.
    void initTestCase()
    {
        makeHome(fixture, prefs);
        startApp({.menuBar = true});
        QAccessible::setActive(true);
        // Activation need not take effect at once, so the test waits until QAccessible reports it.
        QTRY_VERIFY(QAccessible::isActive());
        QAccessible::installUpdateHandler(record);
        showMainWindow();
    }

    void cleanupTestCase()
    {
        // The handler is removed before tearDown so record is not called while the widgets are
        // destroyed.
        QAccessible::installUpdateHandler(nullptr);
        tearDown();
    }

    // Runs before each test function: empty text, caret at 0 with no selection, and focus in the
    // field; events are cleared last so this setup is not among them.
    void init()
    {
        field()->setText(QString());
        field()->setSelStart(0);
        field()->setSelLen(0);
        field()->setFocus();
        // Focus arrives through the event loop, hence the wait.
        QTRY_VERIFY(field()->hasFocus());
        watched = field();
        events().clear();
    }

    void theFieldIsANamedEditableText()
    {
        QAccessibleInterface* a = iface();
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::EditableText);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Search"));
        QVERIFY(a->state().focusable);
        QVERIFY(a->state().focused);
        QVERIFY(a->state().editable);
        QVERIFY(text());
        w()->Listbox1()->setFocus();
        // Losing focus clears focused but must keep focusable.
        QTRY_VERIFY(!iface()->state().focused);
        QVERIFY(iface()->state().focusable);

        QCOMPARE(QAccessible::queryAccessibleInterface(w()->Listbox1())->text(QAccessible::Name), QStringLiteral("Shortcuts"));
        QCOMPARE(QAccessible::queryAccessibleInterface(w()->edNotes())->text(QAccessible::Name), QStringLiteral("Notes"));
    }

    // Offsets count characters, as the field does: an emoji of two UTF-16
    // units is one character.
    void textCaretAndSelection_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLen");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("wordAt");     // an offset inside the last word
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("wordStart");
        QTest::addColumn<int>("wordEnd");
        QTest::newRow("ASCII") << "hello world" << 8 << 0 << 11 << 7 << "world" << 6 << 11;
        // The thumbs-up is two UTF-16 units but one character, so the text counts 7 and a
        // selection from 2 of length 3 covers "hel".
        QTest::newRow("emoji first") << "👍 hello" << 2 << 3 << 7 << 3 << "hello" << 2 << 7;
        // Each code point counts, not each visible symbol: x is 1, the three people and two
        // joiners are 5, the space 1 and "yes" 3, giving 10, with "yes" at 7 to 10 and the caret
        // at 6, before the space.
        QTest::newRow("family emoji") << "x👨‍👩‍👧 yes" << 6 << 0 << 10 << 8 << "yes" << 7 << 10;
        QTest::newRow("Hebrew") << "שלום עולם" << 1 << 2 << 9 << 6 << "עולם" << 5 << 9;
    }
    void textCaretAndSelection()
    {
        QFETCH(QString, value);
        QFETCH(int, selStart);
        QFETCH(int, selLen);
        QFETCH(int, count);
        QFETCH(int, wordAt);
        QFETCH(QString, word);
        QFETCH(int, wordStart);
        QFETCH(int, wordEnd);
        field()->setText(value);
        field()->setSelStart(selStart);
        field()->setSelLen(selLen);

        QCOMPARE(iface()->text(QAccessible::Value), value);
        QCOMPARE(text()->characterCount(), count);
        QCOMPARE(text()->text(0, count), value);
        QCOMPARE(text()->cursorPosition(), selStart);
        QCOMPARE(text()->selectionCount(), selLen > 0 ? 1 : 0);
        int start = -1;
        int end = -1;
        // The selection is read in every row, but its bounds are only checked when a selection
        // exists.
        text()->selection(0, &start, &end);
        if (selLen > 0) {
            QCOMPARE(start, selStart);
            QCOMPARE(end, selStart + selLen);
            // The accessible text of the selected range must equal the field's own SelText, so
            // both count offsets the same way.
            QCOMPARE(text()->text(start, end), field()->SelText());
        }
        QCOMPARE(text()->textAtOffset(wordAt, QAccessible::WordBoundary, &start, &end), word);
        QCOMPARE(start, wordStart);
        QCOMPARE(end, wordEnd);
        // The expected first character is taken through UTF-32, so for "👍 hello" it is the whole
        // emoji and not half a surrogate pair, and it still ends at offset 1.
        QCOMPARE(text()->textAtOffset(0, QAccessible::CharBoundary, &start, &end),
                 QString::fromStdU32String(value.toStdU32String().substr(0, 1)));
        QCOMPARE(end, 1);
    }

    // The list is a table of its five shown columns, the key column left
    // out; its "M" and "F" cells are check boxes named after their column,
    // ticked or not. Space ticks one and says so, the focus staying on the
    // row's description, where Down goes on; a reader can tick a box too.
    void listFlagsAreCheckBoxes()
    {
        platform::Listbox* list = w()->Listbox1();
        w()->UpdateList(0);
        // The rows are waited for rather than read at once after UpdateList.
        QTRY_COMPARE(list->ListCount(), 2);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
        QVERIFY(table);
        QAccessibleTableInterface* cells = table->tableInterface();
        QVERIFY(cells);
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(cells->columnCount(), 5);
        QCOMPARE(cells->rowCount(), 2);
        // A header row plus two data rows, five columns each; the headers are children 0 to 4.
        QCOMPARE(table->childCount(), 3 * 5);
        const QStringList headings{"Description", "Shortcut", "Category", "M", "F"};
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(table->child(column)->role(), QAccessible::ColumnHeader);
            QCOMPARE(table->child(column)->text(QAccessible::Name), headings[column]);
        }
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 5; ++column) {
                QAccessibleInterface* cell = cells->cellAt(row, column);
                QVERIFY(cell);
                // A cell found by row and column must also be the child at its own index, so both
                // ways of walking the table agree.
                QCOMPARE(table->child(table->indexOfChild(cell)), cell);
                QCOMPARE(cell->tableCellInterface()->columnHeaderCells().value(0), table->child(column));
                // No cell's name may be the text of the hidden key column.
                QVERIFY(cell->text(QAccessible::Name) != list->Cell(row, MainWindow::KeyColumn));
                const bool box = column >= 3;
                QCOMPARE(cell->role(), box ? QAccessible::CheckBox : QAccessible::Cell);
                QCOMPARE(cell->state().checkable, box);
                QCOMPARE(cell->state().checked, box && list->CellCheck(row, column));
                QCOMPARE(cell->text(QAccessible::Name), box ? headings[column] : list->Cell(row, column));
            }
        }

        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        watched = list;
        // The list order is not assumed: the row whose description is "Alpha one" is found, and
        // the other row is Beta's.
        const int alpha = list->Cell(0, 0) == QLatin1String("Alpha one") ? 0 : 1;
        const bool ticked = list->CellCheck(alpha, 3);
        list->setCurrentIndex(list->Model()->index(alpha, 0));
        events().clear();
        QTest::keyClick(list, Qt::Key_Space);
        // Space flips the M box of the current row, raises exactly one checked event for it, and
        // leaves the current index on the row's column 0.
        QCOMPARE(list->CellCheck(alpha, 3), !ticked);
        QCOMPARE(events().filter(QStringLiteral("checked")), QStringList{QStringLiteral("checked M %1 %2").arg(alpha).arg(!ticked)});
        QCOMPARE(list->currentIndex(), list->Model()->index(alpha, 0));
        events().clear();
        // The key that leads from Alpha's row to Beta's is Down when Alpha is first and Up
        // otherwise; the only event must be focus onto the "Beta two" description cell.
        QTest::keyClick(list, alpha == 0 ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(events(), QStringList{QStringLiteral("focus %1 Beta two").arg(QAccessible::Cell)});

        // A reader ticks "F" of the other row as a click would, through the
        // store.
        const int beta = 1 - alpha;
        QAccessibleInterface* favourite = cells->cellAt(beta, 4);
        QVERIFY(favourite->actionInterface());
        // Toggle is the one action a box offers.
        QCOMPARE(favourite->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
        const bool wasFavourite = list->CellCheck(beta, 4);
        events().clear();
        favourite->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(list->CellCheck(beta, 4), !wasFavourite);
        QVERIFY(favourite->state().checked != wasFavourite);
        QCOMPARE(events().filter(QStringLiteral("checked")), QStringList{QStringLiteral("checked F %1 %2").arg(beta).arg(!wasFavourite)});
        // The Favourite flag is read back from the database, so the toggle is shown to have gone
        // through the store and not just the view.
        auto rs = Globals::DB->SQLSelect(QStringLiteral("SELECT Favourite FROM Jottle WHERE Description = 'Beta two'"));
        QVERIFY(rs && !rs->AtEnd());
        QCOMPARE(rs->Field(QStringLiteral("Favourite")).BooleanValue(), !wasFavourite);
    }

    // The filter is named after its label, its chosen row being its value.
    void filterIsNamedCategory()
    {
        QAccessibleInterface* filter = QAccessible::queryAccessibleInterface(w()->pmFilter());
        QVERIFY(filter);
        QCOMPARE(filter->role(), QAccessible::ComboBox);
        QCOMPARE(filter->text(QAccessible::Name), QStringLiteral("Category"));
        QCOMPARE(filter->text(QAccessible::Value), QStringLiteral("All"));
        bool labelled = false;
        // Relations come as pairs of interface and relation; the filter counts as labelled when
        // one of its label relations points at Label1.
        for (const auto& [other, relation] : filter->relations(QAccessible::Label))
            labelled = labelled || (other->object() == w()->Label1());
        QVERIFY(labelled);
    }

    // Typing and deleting raise what changed and where the caret went.
    void changesAreAnnounced()
    {
        QTest::keyClicks(field(), QStringLiteral("ab"));
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClick(field(), Qt::Key_Left);
        // Typing a inserts at 0 and moves the caret to 1, b inserts at 1 and the caret goes to 2,
        // Backspace removes b at 1 and the caret goes back to 1, and Left only moves the caret to
        // 0.
        QCOMPARE(events(), (QStringList{"insert 0 a", "caret 1", "insert 1 b", "caret 2", "remove 1 b", "caret 1",
                                        "caret 0"}));
        events().clear();
        field()->setText(QStringLiteral("👍 ok"));
        field()->setSelStart(2);
        field()->setSelLen(2);
        // Replacing "a" raises a removal of the old text before the insertion of the new; in "👍
        // ok" the emoji is offset 0 and the space 1, so selection 2 to 4 is "ok".
        QCOMPARE(events(), (QStringList{"remove 0 a", "insert 0 👍 ok", "caret 2", "selection 2 4"}));
    }
};

int main(int argc, char** argv)
{
    // As a screen reader running on the desktop would have it.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    AccessibleTest test;
    // qExec calls initTestCase first, then init before each test function, and cleanupTestCase
    // last.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_accessible.moc"
