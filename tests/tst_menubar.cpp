// The menu bar: its structure, key equivalents and how commands find handlers.
#include "app/MenuBar1.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/MenuDispatch.h"
#include "platform/widgets/Window.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

// A control that records the keys that reach it.
class KeyLog : public QWidget {
public:
    // Strong focus lets the test give this control the keyboard focus with setFocus, so key clicks
    // are delivered to it.
    explicit KeyLog(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    QStringList keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Presses of the Control key on its own are left out, so the log only holds combinations
        // such as Ctrl+Z that got past the menu bar.
        if (event->key() != Qt::Key_Control)
            keys << QKeySequence(event->keyCombination()).toString();
        // Ignoring the event passes it on to the parent, so the log records a key without taking
        // it from anyone else.
        event->ignore();
    }
};

}  // namespace

// The single MenuBar1 instance is shared by every test: each one attaches it to its own window and
// detaches it again at the end.
class MenuBarTest : public QObject {
    Q_OBJECT

    platform::Application app;

private slots:
    // The bar goes on the application before any test runs, so the key equivalents and dispatch
    // work even before a window is shown.
    void initTestCase() { app.setMenuBar(MenuBar1::instance()); }

    void structureAndKeys()
    {
        // Repeated calls to instance() must give back the same bar object.
        QMenuBar* bar = MenuBar1::instance();
        QCOMPARE(MenuBar1::instance(), bar);
        // name is the item's objectName; a text of "-" marks a separator; an empty key means the
        // item has no shortcut.
        struct Row {
            const char* name;
            const char* text;
            const char* key;
        };
        // Menus and their items are listed in the order the bar shows them, so this table also
        // checks the item order.
        const QList<QPair<QString, QList<Row>>> expected = {
            {QStringLiteral("&File"), {{"FileQuit", "&Quit", "Ctrl+Q"}}},
            {QStringLiteral("&Edit"),
             {{"EditUndo", "&Undo", "Ctrl+Z"},
              {"UntitledMenu1", "-", ""},
              {"EditCut", "Cu&t", "Ctrl+X"},
              {"EditCopy", "&Copy", "Ctrl+C"},
              {"EditPaste", "&Paste", "Ctrl+V"},
              {"EditClear", "&Delete", ""},
              {"UntitledMenu0", "-", ""},
              {"EditSelectAll", "Select &All", "Ctrl+A"}}},
            {QStringLiteral("&Help"),
             {{"HelpHelp", "&Help", "F1"},
              {"HelpWebsite", "&Website", ""},
              {"HelpAbout", "&About", ""},
              {"HelpPreferences", "&Preferences", ""}}},
        };
        const QList<QAction*> menus = bar->actions();
        // The counts are compared first, so the index loops below stay within both lists.
        QCOMPARE(menus.size(), expected.size());
        for (int m = 0; m < menus.size(); ++m) {
            QCOMPARE(menus[m]->text(), expected[m].first);
            const QList<QAction*> items = menus[m]->menu()->actions();
            QCOMPARE(items.size(), expected[m].second.size());
            for (int i = 0; i < items.size(); ++i) {
                const Row& row = expected[m].second[i];
                QCOMPARE(items[i]->objectName(), QLatin1String(row.name));
                // A separator has no text to compare, so only its kind is checked.
                if (QLatin1String(row.text) == QLatin1String("-")) {
                    QVERIFY(items[i]->isSeparator());
                } else {
                    QCOMPARE(items[i]->text(), QLatin1String(row.text));
                }
                // An empty key string gives an empty QKeySequence, so items such as EditClear must
                // carry no shortcut at all.
                QCOMPARE(items[i]->shortcut(), QKeySequence(QLatin1String(row.key)));
            }
        }
        // The free accessor functions must resolve to the same menu and items that the bar holds.
        QCOMPARE(EditMenu()->title(), QStringLiteral("&Edit"));
        QCOMPARE(EditCut()->objectName(), QStringLiteral("EditCut"));
        QCOMPARE(EditCopy()->objectName(), QStringLiteral("EditCopy"));
        QCOMPARE(EditPaste()->objectName(), QStringLiteral("EditPaste"));
        QCOMPARE(EditClear()->objectName(), QStringLiteral("EditClear"));
    }

    // Commands travel from the focused control out to its window; the first
    // handler that says it handled the command ends the trip.
    void commandsReachHandlersByName()
    {
        platform::Window window({.title = QStringLiteral("w"), .size = {300, 200}});
        window.setMenuBar(MenuBar1::instance());
        // The field is a child of the window's client area, so it is destroyed along with the
        // window.
        auto* field = new QWidget(window.Client());
        field->setFocusPolicy(Qt::StrongFocus);
        QStringList calls;
        // Each handler appends to calls through the comma operator and then returns its result;
        // the field's copy handler returns false, so dispatch goes on to the window.
        platform::AddMenuHandler(&window, QStringLiteral("EditUndo"), [&] { return calls << "window undo", true; });
        platform::AddMenuHandler(&window, QStringLiteral("EditCopy"), [&] { return calls << "window copy", true; });
        platform::AddMenuHandler(field, QStringLiteral("EditCopy"), [&] { return calls << "field copy", false; });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();

        // Ctrl+C with the field focused reaches the field's handler first and then the window's,
        // which claims the command.
        QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(calls, (QStringList{"field copy", "window copy"}));
        calls.clear();
        // Triggering the action directly takes the same route as a key equivalent.
        EditMenu()->findChild<QAction*>(QStringLiteral("EditUndo"))->trigger();
        QCOMPARE(calls, QStringList{"window undo"});
        // No handler exists for Select All, so dispatch reports that nothing handled it.
        QVERIFY(!platform::DispatchMenuCommand(QStringLiteral("EditSelectAll")));

        // While the Edit menu is open, items nobody handles are disabled.
        QTimer::singleShot(100, [&] {
            // This runs inside the nested event loop of exec below, once the menu is open.
            QMenu* menu = EditMenu();
            QVERIFY(menu->isVisible());
            QVERIFY(menu->findChild<QAction*>(QStringLiteral("EditUndo"))->isEnabled());
            QVERIFY(menu->findChild<QAction*>(QStringLiteral("EditCopy"))->isEnabled());
            QVERIFY(!menu->findChild<QAction*>(QStringLiteral("EditSelectAll"))->isEnabled());
            menu->close();
        });
        // exec blocks until the timer closes the menu.
        EditMenu()->exec(window.mapToGlobal(QPoint(10, 10)));
        // Once the menu has closed, Select All is enabled again, so items are only disabled while
        // the menu is open.
        QVERIFY(EditMenu()->findChild<QAction*>(QStringLiteral("EditSelectAll"))->isEnabled());

        // Driving the menu bar from the keyboard gives it the focus; commands
        // still go to the control that had it.
        MenuBar1::instance()->setFocus();
        QTRY_VERIFY(MenuBar1::instance()->hasFocus());
        calls.clear();
        // Even with the focus on the bar, the command starts from the field that last held the
        // focus.
        QVERIFY(platform::DispatchMenuCommand(QStringLiteral("EditCopy")));
        QCOMPARE(calls, (QStringList{"field copy", "window copy"}));
        // The shared bar is taken off the window and unparented before the window goes out of
        // scope, so the next test can attach it again.
        window.setMenuBar(nullptr);
        MenuBar1::instance()->setParent(nullptr);
    }

    // A key equivalent runs the enabling pass for its item at that moment and
    // runs the item only when the pass leaves it enabled; a disabled item's
    // key reaches nothing else either.
    void keysRunOnlyEnabledItems()
    {
        platform::Window window({.title = QStringLiteral("w"), .size = {300, 200}});
        window.setMenuBar(MenuBar1::instance());
        auto* field = new KeyLog(window.Client());
        QStringList calls;
        bool undoAllowed = false;
        platform::AddMenuHandler(&window, QStringLiteral("EditUndo"), [&] { return calls << "undo", true; });
        // The enabling pass sets Undo from undoAllowed each time it runs, so the test can switch
        // the item on and off between key clicks.
        platform::AddEnableMenuItemsHandler(&window, [&] {
            EditMenu()->findChild<QAction*>(QStringLiteral("EditUndo"))->setEnabled(undoAllowed);
        });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        // With undoAllowed false, the pass disables Undo, so neither the handler nor the field
        // sees Ctrl+Z.
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(calls, QStringList());
        QCOMPARE(field->keys, QStringList());  // dropped, not passed on
        undoAllowed = true;
        // Now the pass leaves Undo enabled and the key runs its handler.
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(calls, QStringList{"undo"});
        // Select All has no handler anywhere: its key does nothing.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A is also absent from the log: the key is used up even though nothing handles it.
        QCOMPARE(field->keys, QStringList());
        window.setMenuBar(nullptr);
        MenuBar1::instance()->setParent(nullptr);
    }

    // A menu of the bar is enabled for the window that shows the bar, also
    // while no window is active (a dialog has just closed, and no window
    // manager has given the window the focus back).
    void menuOfAnInactiveWindow()
    {
        platform::Window window({.title = QStringLiteral("w"), .size = {300, 200}});
        window.setMenuBar(MenuBar1::instance());
        auto* field = new KeyLog(window.Client());
        // One handler sits on the window and one on the field, so each of the two menus checked
        // below has an item with a handler.
        platform::AddMenuHandler(&window, QStringLiteral("HelpAbout"), [] { return true; });
        platform::AddMenuHandler(field, QStringLiteral("EditCopy"), [] { return true; });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        // Showing and then hiding a modal dialog leaves the application with no active window.
        platform::Window dialog(platform::DialogSettings(QStringLiteral("d"), {200, 100}, platform::FrameKind::MovableModal, true));
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.hide();
        // Waits until focus has really left the window before the menus are opened.
        QTRY_VERIFY(QApplication::activeWindow() != &window);

        for (const char* menuName : {"HelpMenu", "EditMenu"}) {
            // FindMenuItem locates the bar's action by objectName, and menu() gives the popup that
            // belongs to it.
            QMenu* menu = platform::FindMenuItem(MenuBar1::instance(), QLatin1String(menuName))->menu();
            QStringList disabled;
            bool shown = false;
            QTimer::singleShot(100, [&] {
                shown = menu->isVisible();
                for (const char* name : {"HelpAbout", "EditCopy"}) {
                    QAction* item = menu->findChild<QAction*>(QLatin1String(name));
                    // Each menu holds only one of the two names, so the other lookup comes back
                    // null and is skipped.
                    if (item && !item->isEnabled())
                        disabled << QLatin1String(name);
                }
                menu->close();
            });
            menu->exec(window.mapToGlobal(QPoint(10, 10)));
            // This proves that the timer ran while the menu was open, so an empty disabled list is
            // a real result and not a skipped check.
            QVERIFY(shown);
            QCOMPARE(disabled, QStringList());
        }
        window.setMenuBar(nullptr);
        MenuBar1::instance()->setParent(nullptr);
    }
};

QTEST_MAIN(MenuBarTest)
#include "tst_menubar.moc"
