// Key equivalents and the keyboard focus in the main window, driven by real X
// key and pointer events on a display of its own under a window manager.
#include "app/App.h"
#include "app/Globals.h"
#include "app/MenuBar1.h"
#include "platform/Database.h"
#include "platform/MenuDispatch.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowManager.h"
#include "windows/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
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

class KeysTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> home;
    std::unique_ptr<testsupport::AppFolder> folder;
    std::unique_ptr<App> app;

    MainWindow* w() const { return MainWindow::instance(); }
    KxSearchField* field() const { return w()->KxSearchField1(); }

    void showWindow()
    {
        // The toolkit takes a hidden window's focus away only a moment after
        // the hide; a window shown again before that never becomes active.
        QTRY_VERIFY(QGuiApplication::focusWindow() == nullptr || w()->isVisible());
        w()->show();
        QVERIFY(QTest::qWaitForWindowExposed(w()));
        w()->raise();
        w()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w()));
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

private slots:
    void initTestCase()
    {
        home = std::make_unique<testsupport::TempHome>();
        folder = std::make_unique<testsupport::AppFolder>();
        QVERIFY(testsupport::writeFile(folder->resources() + QStringLiteral("/Default"), fixture));
        QVERIFY(testsupport::writeFile(home->prefsFile(), prefs));
        app = std::make_unique<App>();
        app->setMenuBar(MenuBar1::instance());
        MainWindow::instance();
        app->Event_Open();
        QVERIFY(Globals::DB && Globals::DB->IsConnected());
    }

    void cleanupTestCase()
    {
        MainWindow::release();
        Globals::DB.reset();
        app.reset();
        folder.reset();
        home.reset();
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
