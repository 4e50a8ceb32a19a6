// The add, preferences and about dialogs, through the real dialogs opened
// from the main window.
#include "app/App.h"
#include "app/Globals.h"
#include "app/SupPrefs.h"
#include "platform/TestSeams.h"
#include "platform/storage/Database.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/Launcher.h"
#include "platform/desktop/LoginItems.h"
#include "platform/desktop/StatusItem.h"
#include "tests/support/AppProcess.h"
#include "tests/support/FakeDesktop.h"
#include "tests/support/GLibEntry.h"
#include "tests/support/InProcessApp.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/OtherConnection.h"
#include "windows/AboutWindow.h"
#include "windows/AddWindow.h"
#include "windows/MainWindow.h"
#include "windows/PrefsWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

using testsupport::glibExec;
using testsupport::ModalAnswerer;
using testsupport::OtherConnection;

namespace {

// The app loads these rows from the resources' Default file at start. The tests count 2 rows in
// Jottle before anything is added, and the iCal filter lists one of them.
const QByteArray fixture = "[Dock\n>Alpha\n:⌘A\n^True\n?\n[iCal\n>Gamma\n:⌘G\n^False\n?\n";
// Each start writes this preferences file. Tests change one value with replace, and
// okStoresTheThreeKeysAndTheLoginItem expects a save to keep every key in this order.
const QByteArray prefs = "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=True\nColourIcon=True\nFilter=0\nIdx=-1\nPrint=0\n";

}  // namespace

// Runs the app inside the test process. Each test writes the fixture and preferences, starts the
// app and opens dialogs through the main window's handlers. It then checks the store through a
// connection of its own, along with the preferences file and the login entry.
class DialogsTest : public QObject, testsupport::InProcessApp {
    Q_OBJECT

    // Stands in for the browser and mail client.
    std::unique_ptr<testsupport::FakeDesktop> opener;

    // Both files are in place before startApp, so start-up reads them, and only then is the main
    // window shown.
    void start(const QByteArray& preferences = prefs)
    {
        QVERIFY(testsupport::writeFile(folder->resources() + QStringLiteral("/Default"), fixture));
        QVERIFY(testsupport::writeFile(home->prefsFile(), preferences));
        startApp();
        showMainWindow(Shown::Exposed);
    }

    // Opens a dialog from its main-window button and runs `act` on it while
    // it is up; returns once the dialog has closed.
    template <typename D>
    void withDialog(const std::function<void()>& open, std::function<void(D*)> act)
    {
        // Records that act has run, so a dialog that never appeared can be caught once open
        // returns.
        bool ran = false;
        ModalAnswerer answerer;
        answerer.setAnswer([&](QWidget* window) {
            // Messages over the dialog are for the test's own answerers.
            auto* dialog = qobject_cast<D*>(window);
            // Any later sighting of a D is passed over, so act runs once only.
            if (!dialog || ran)
                return;
            ran = true;
            // act may close the dialog and have it deleted. The QPointer then turns null, so the
            // close below never touches a freed object.
            QPointer<D> guard(dialog);
            act(dialog);
            if (guard && guard->isVisible())
                guard->close();  // a failed check must not leave it waiting
        });
        open();
        // A dialog that never opened leaves ran false and fails the test.
        QVERIFY(ran);
    }

    // Rows as another program reads them in the store.
    int rows(const QString& where = QStringLiteral("1 = 1"))
    {
        OtherConnection other(home->databaseFile());
        const QString n = other.value(QStringLiteral("SELECT count(*) FROM Jottle WHERE ") + where);
        // A null answer becomes -1, which no count can be, so a failed read never passes for a
        // number of rows.
        return n.isNull() ? -1 : n.toInt();
    }

    // Whether the tray shows the colour icon: the black-and-white one has
    // only greys.
    bool trayIconInColour() const
    {
        // The icon is drawn at 16 by 16 and read pixel by pixel.
        const QImage icon = app->statusitem->trayIcon()->icon().pixmap(QSize(16, 16)).toImage();
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                // A pixel counts as colour when it is not fully transparent and its three channels
                // differ: 128,128,128 is grey, while 200,40,40 is colour.
                if (c.alpha() > 0 && (c.red() != c.green() || c.green() != c.blue()))
                    return true;
            }
        }
        return false;
    }

    // The window an XEmbed tray holds the icon in.
    static QWidget* traySlot()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The tray's holder has no public type to cast to, so it is found by its class name.
            if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0)
                return widget;
        }
        return nullptr;
    }

    // The notes of a row as the file holds them, through a connection of
    // its own.
    QString storedNotes(const QString& description) const
    {
        // The notes are read through SQLite directly and read-only, so the check does not pass
        // through the app's Database layer.
        sqlite3* db = nullptr;
        // This text is returned when the file does not open, a step fails or no row has that
        // description.
        QString notes = QStringLiteral("<not found>");
        if (sqlite3_open_v2(home->databaseFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            const QByteArray d = description.toUtf8();
            // The description is bound with SQLITE_TRANSIENT, so SQLite takes its own copy of the
            // bytes.
            if (sqlite3_prepare_v2(db, "SELECT Notes FROM Jottle WHERE Description = ?", -1, &st, nullptr) == SQLITE_OK
                && sqlite3_bind_text(st, 1, d.constData(), static_cast<int>(d.size()), SQLITE_TRANSIENT) == SQLITE_OK
                && sqlite3_step(st) == SQLITE_ROW)
                notes = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                          sqlite3_column_bytes(st, 0));
            // Finalizing a null statement, one never prepared, does nothing in SQLite.
            sqlite3_finalize(st);
        }
        // The handle is closed even when opening failed, since sqlite3_open_v2 can hand back a
        // connection then too. Closing null does nothing.
        sqlite3_close(db);
        return notes;
    }

    QStringList statusMenu() const
    {
        QStringList texts;
        // Gives one text per action of the status item's menu, in order. A row flagged for the
        // menu bar shows as "description = shortcut".
        for (QAction* a : app->menu->actions())
            texts << a->text();
        return texts;
    }

private slots:
    void init()
    {
        makeHome();
        // The default opener reports status 0, the status the website test treats as opened.
        opener = std::make_unique<testsupport::FakeDesktop>(0);
    }

    void cleanup()
    {
        // The app is torn down before the fake desktop goes.
        tearDown();
        opener.reset();
    }

    // ---- add dialog

    void emptyFieldsAreRefused_data()
    {
        // Each row leaves one required field empty.
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("no description") << "" << "^X";
        QTest::newRow("no shortcut") << "Something" << "";
    }
    // Save with a field empty raises one NotifyWindow message and keeps the dialog open with what
    // was typed, notes included. Closing it then stores nothing, so only the 2 fixture rows
    // remain.
    void emptyFieldsAreRefused()
    {
        QFETCH(QString, description);
        QFETCH(QString, shortcut);
        start();
        QStringList message;
        withDialog<AddWindow>([this] { w()->btnAdd_Action(); }, [&](AddWindow* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Skeldrake"));
            // The dialog opens at a fixed size.
            QCOMPARE(d->size(), QSize(482, 284));
            QVERIFY(!d->Canvas1()->Backdrop().isNull());
            d->edDescription()->setText(description);
            d->edShortcut()->setText(shortcut);
            d->edNotes()->setText(QStringLiteral("kept"));
            // A nested answerer catches the message Save raises. The outer one passes over it
            // because it is not an AddWindow.
            ModalAnswerer messages;
            d->btnSave()->click();
            QCOMPARE(messages.seen.size(), 1);
            // The texts are copied out because messages ends with the lambda, and they are checked
            // after the dialog has closed.
            message = messages.seen[0].texts;
            QCOMPARE(messages.seen[0].className, QStringLiteral("NotifyWindow"));
            QVERIFY(d->isVisible());
            QCOMPARE(d->edDescription()->Text(), description);
            QCOMPARE(d->edNotes()->Text(), QStringLiteral("kept"));
            d->btnClose()->click();
        });
        QVERIFY(message.contains(QStringLiteral("Please fill in the 'Description' and 'Shortcut' fields (Notes is optional).")));
        QCOMPARE(rows(), 2);
    }

    // Blanks count as filled in and are stored untrimmed, the shortcut's blanks too. The new row
    // takes category Personal, and saving the same entry twice stores two rows.
    void savesAsTypedAndTwice()
    {
        start();
        for (int i = 0; i < 2; ++i) {
            withDialog<AddWindow>([this] { w()->btnAdd_Action(); }, [](AddWindow* d) {
                QVERIFY(d->edDescription()->Text().isEmpty());  // every opening starts empty
                QVERIFY(!d->cbMenuBar()->Value());
                d->edDescription()->setText(QStringLiteral("   "));
                d->edShortcut()->setText(QStringLiteral(" ^T "));
                d->edNotes()->setText(QStringLiteral("line one\nline two"));
                d->cbFavourite()->setValue(true);
                d->btnSave()->click();
            });
        }
        // The rows are read back by another connection, so this holds only once Save has
        // committed.
        QCOMPARE(rows(QStringLiteral("Description = '   ' AND Shortcut = ' ^T ' AND Category = 'Personal' AND "
                                     "Notes = 'line one\nline two' AND Favourite = 1 AND MenuBar = 0")),
                 2);
        // Listed under "All": the new row is selected.
        const int selected = w()->Listbox1()->ListIndex();
        QVERIFY(selected >= 0);
        // The list's first column shows the description, here three blanks.
        QCOMPARE(w()->Listbox1()->Cell(selected, 0), QStringLiteral("   "));
    }

    // What the notes area holds is stored, not its plain-text rendering:
    // no-break spaces and line separators stay, a new paragraph is "\n".
    void notesAreStoredAsTyped()
    {
        start();
        withDialog<AddWindow>([this] { w()->btnAdd_Action(); }, [](AddWindow* d) {
            d->edDescription()->setText(QStringLiteral("Noted"));
            d->edShortcut()->setText(QStringLiteral("^N"));
            d->edNotes()->setFocus();
            // Keys for ASCII, the input method's commits for the rest.
            const auto type = [d](const QString& text) {
                for (QChar c : text) {
                    if (c.unicode() < 128) {
                        QTest::keyClicks(d->edNotes(), QString(c));
                    } else {
                        QInputMethodEvent commit;
                        commit.setCommitString(QString(c));
                        QApplication::sendEvent(d->edNotes(), &commit);
                    }
                }
            };
            type(QStringLiteral("10\u00a0km"));
            // Return in the notes ends a paragraph, which is stored as a single "\n".
            QTest::keyClick(d->edNotes(), Qt::Key_Return);
            type(QStringLiteral("a\u2028b \u00a0"));
            d->btnSave()->click();
        });
        // The expected text is 10, a no-break space and km, then the newline from Return. After it
        // come a, a line separator and b, then a space and a no-break space, the trailing blanks
        // kept.
        QCOMPARE(storedNotes(QStringLiteral("Noted")), QStringLiteral("10\u00a0km\na\u2028b \u00a0"));
    }

    // With the menu-bar box ticked, Save adds "description = shortcut" to the status menu at once,
    // without a restart.
    void flaggedSaveReachesTheStatusMenu()
    {
        start();
        withDialog<AddWindow>([this] { w()->btnAdd_Action(); }, [](AddWindow* d) {
            d->edDescription()->setText(QStringLiteral("Open a terminal"));
            d->edShortcut()->setText(QStringLiteral("^⌥T"));
            d->cbMenuBar()->setValue(true);
            d->btnSave()->click();
        });
        QVERIFY(statusMenu().contains(QStringLiteral("Open a terminal = ^⌥T")));
    }

    void savedButNotListedUnderAnotherFilter()
    {
        start();
        // The list is narrowed to iCal before the new row, whose category is Personal, is saved.
        w()->pmFilter()->setListIndex(w()->pmFilter()->findText(QStringLiteral("iCal")));
        withDialog<AddWindow>([this] { w()->btnAdd_Action(); }, [](AddWindow* d) {
            d->edDescription()->setText(QStringLiteral("Mine"));
            d->edShortcut()->setText(QStringLiteral("^M"));
            d->btnSave()->click();
        });
        QCOMPARE(rows(QStringLiteral("Description = 'Mine'")), 1);
        // The row is in the store, but the list keeps its one iCal row and selects nothing.
        QCOMPARE(w()->Listbox1()->ListCount(), 1);
        QCOMPARE(w()->Listbox1()->ListIndex(), -1);
    }

    void escapeStoresNothing()
    {
        start();
        withDialog<AddWindow>([this] { w()->btnAdd_Action(); }, [](AddWindow* d) {
            d->edDescription()->setText(QStringLiteral("Typed"));
            d->edShortcut()->setText(QStringLiteral("^Y"));
            d->edDescription()->setFocus();
            QTest::keyClick(d->edDescription(), Qt::Key_Return);  // Return saves nothing
            QVERIFY(d->isVisible());
            // Escape closes the dialog without saving, so the 2 fixture rows are all there is.
            QTest::keyClick(d->edDescription(), Qt::Key_Escape);
            QVERIFY(!d->isVisible());
        });
        QCOMPARE(rows(), 2);
    }

    void failedInsertKeepsWhatWasTyped()
    {
        start();
        // The rename is committed through the app's own connection, so Save's insert meets a
        // missing table.
        QVERIFY(Globals::DB->SQLExecute(QStringLiteral("ALTER TABLE Jottle RENAME TO Gone")));
        QVERIFY(Globals::DB->Commit());
        withDialog<AddWindow>([this] { w()->btnAdd_Action(); }, [](AddWindow* d) {
            d->edDescription()->setText(QStringLiteral("Lost?"));
            d->edShortcut()->setText(QStringLiteral("^L"));
            d->cbMenuBar()->setValue(true);
            ModalAnswerer report;
            d->btnSave()->click();
            QCOMPARE(report.seen.size(), 1);
            // A failed insert is reported in a NotifyBoxWindow with SQLite's code and message,
            // unlike the NotifyWindow raised for empty fields.
            QCOMPARE(report.seen[0].className, QStringLiteral("NotifyBoxWindow"));
            QVERIFY(report.seen[0].texts.contains(QStringLiteral("Database error: 1\nno such table: Jottle")));
            QVERIFY(d->isVisible());
            QCOMPARE(d->edDescription()->Text(), QStringLiteral("Lost?"));
            QVERIFY(d->cbMenuBar()->Value());
            d->btnClose()->click();
        });
    }

    // Another program holding the store at "Save": the failure is reported,
    // nothing is left half stored or locked, the dialog keeps what was typed,
    // and a second "Save" once the lock is gone stores the row.
    void lockedStoreKeepsTheDialog_data()
    {
        QTest::addColumn<int>("lock");
        // The lock travels through the data table as an int and is cast back in the test.
        QTest::newRow("read: the commit fails") << int(OtherConnection::Lock::Read);
        QTest::newRow("written: the insert fails") << int(OtherConnection::Lock::Write);
    }
    void lockedStoreKeepsTheDialog()
    {
        QFETCH(int, lock);
        start();
        // The menu is kept as it was, to show that the failed save added no item.
        const QStringList menuBefore = statusMenu();
        OtherConnection other(home->databaseFile());
        // The lock is held before the dialog opens, so the first Save meets it.
        QVERIFY(other.hold(OtherConnection::Lock(lock)));
        withDialog<AddWindow>([this] { w()->btnAdd_Action(); }, [&](AddWindow* d) {
            d->edDescription()->setText(QStringLiteral("Locked out"));
            d->edShortcut()->setText(QStringLiteral("^K"));
            d->cbMenuBar()->setValue(true);
            {
                ModalAnswerer report;
                d->btnSave()->click();
                QCOMPARE(report.seen.size(), 1);
                QCOMPARE(report.seen[0].className, QStringLiteral("NotifyBoxWindow"));
                QVERIFY(report.seen[0].texts.contains(QStringLiteral("Database error: 5\ndatabase is locked")));
            }
            other.release();
            // The other connection can write again, so the app rolled back its failed transaction
            // rather than keep its lock.
            QVERIFY(other.canWrite());  // rolled back, not left open
            QCOMPARE(rows(QStringLiteral("Description = 'Locked out'")), 0);
            QCOMPARE(statusMenu(), menuBefore);
            QVERIFY(d->isVisible());
            QCOMPARE(d->edDescription()->Text(), QStringLiteral("Locked out"));
            QVERIFY(d->cbMenuBar()->Value());

            ModalAnswerer none;
            d->btnSave()->click();
            // With the lock released, the same typed values are stored at the first retry with no
            // message.
            QVERIFY(none.seen.isEmpty());
        });
        QVERIFY(other.canWrite());
        // The row is stored once, flag included, and listed in the status menu after the dialog
        // closed.
        QCOMPARE(rows(QStringLiteral("Description = 'Locked out' AND MenuBar = 1")), 1);
        QVERIFY(statusMenu().contains(QStringLiteral("Locked out = ^K")));
    }

    // ---- preferences dialog

    void boxesOpenFromStoredValues()
    {
        // The file is rewritten after start, so the dialog reads it at each opening. ColourIcon=1
        // leaves its box clear. The login box follows the login entry, and there is none.
        start();
        QVERIFY(testsupport::writeFile(home->prefsFile(), "ShowOnStart=True\nAutoStart=False\nColourIcon=1\n"));
        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [](PrefsWindow* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Preferences"));
            QCOMPARE(d->cbAutoStart()->text(), QStringLiteral("Start app when you log in"));
            QVERIFY(d->cbShowOnStart()->Value());
            QVERIFY(!d->cbAutoStart()->Value());
            QVERIFY(!d->cbColourIcon()->Value());
            d->btnCancel()->click();
        });
    }

    void colourPreviewAndCancel()
    {
        start();
        const QByteArray before = testsupport::readFile(home->prefsFile());
        // cacheKey identifies the icon, so a changed key means a new picture was set.
        const qint64 colourIcon = app->statusitem->trayIcon()->icon().cacheKey();
        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [&](PrefsWindow* d) {
            QVERIFY(d->cbColourIcon()->Value());
            // Clicking the box previews at once: the global flag and the tray icon change before
            // OK.
            d->cbColourIcon()->click();
            QVERIFY(!Globals::ColouriseIcon);
            QVERIFY(app->statusitem->trayIcon()->icon().cacheKey() != colourIcon);
            QTest::keyClick(d, Qt::Key_Escape);
        });
        // Escape left the preferences file byte for byte as it was.
        QCOMPARE(testsupport::readFile(home->prefsFile()), before);
        QVERIFY(Globals::ColouriseIcon);  // the stored choice is back
    }

    // An XEmbed tray draws the picture made for its icons' size, not one of
    // another size scaled: the test display's 22 px panel gives them 20 px.
    void trayDrawsThePictureOfItsSize_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::newRow("colour") << true;
        QTest::newRow("black and white") << false;
    }
    void trayDrawsThePictureOfItsSize()
    {
        QFETCH(bool, colour);
        start(QByteArray(prefs).replace("ColourIcon=True", colour ? "ColourIcon=True" : "ColourIcon=False"));
        QWidget* slot = nullptr;
        // Waits up to ten seconds until the slot is visible and more than 1 pixel high before it
        // is measured.
        QTRY_VERIFY_WITH_TIMEOUT((slot = traySlot()) && slot->isVisible() && slot->height() > 1, 10000);
        // The picture's size is the slot's smaller side, and its file name follows from it: size
        // 20 in colour is /App20.png, in black and white /App20bw.png.
        const int size = std::min(slot->width(), slot->height());
        const QString file = QStringLiteral("/App%1%2.png").arg(size).arg(colour ? "" : "bw");
        const QImage picture = QImage(folder->resources() + file).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!picture.isNull(), qPrintable(file));
        const QImage drawn = slot->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Centres the picture in the slot: a slot 24 wide and 20 high gives size 20 and offset
        // 2,0.
        const QPoint offset((slot->width() - size) / 2, (slot->height() - size) / 2);
        // Inside the badge's circle, where the picture is opaque, exactly it.
        const double centre = size / 2.0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const double r = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
                if (r < centre - 1.5 && qAlpha(picture.pixel(x, y)) == 255)
                    QVERIFY2(drawn.pixel(offset + QPoint(x, y)) == picture.pixel(x, y),
                             qPrintable(QStringLiteral("%1 at %2,%3").arg(file).arg(x).arg(y)));
            }
        }
    }

    // Whichever way the dialog ends, the tray shows the stored choice: OK
    // after a reopening that showed no preview, Cancel, Escape, the close box.
    void trayIconShowsTheStoredChoice_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("how");  // 0 OK, 1 Cancel, 2 Escape, 3 close box
        QTest::addColumn<bool>("colour");
        // colour is what the tray must show afterwards. Leaving without OK restores the stored
        // choice, while OK stores the toggle, so True with OK ends in black and white.
        QTest::newRow("colour, toggled off, Cancel") << QByteArray("True") << 1 << true;
        QTest::newRow("colour, toggled off, Escape") << QByteArray("True") << 2 << true;
        QTest::newRow("colour, toggled off, close box") << QByteArray("True") << 3 << true;
        QTest::newRow("black and white, toggled on, Cancel") << QByteArray("False") << 1 << false;
        QTest::newRow("colour, toggled off, OK") << QByteArray("True") << 0 << false;
    }
    void trayIconShowsTheStoredChoice()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, how);
        QFETCH(bool, colour);
        start(QByteArray(prefs).replace("ColourIcon=True", "ColourIcon=" + stored));
        // Before the dialog opens, the icon shows what the file holds.
        QCOMPARE(trayIconInColour(), stored == "True");
        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [&](PrefsWindow* d) {
            d->cbColourIcon()->click();
            QCOMPARE(trayIconInColour(), stored != "True");  // previewed
            if (how == 0)
                d->btnOK()->click();
            else if (how == 1)
                d->btnCancel()->click();
            else if (how == 2)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
        });
        // The global flag, the tray and the stored preference must all agree.
        QCOMPARE(Globals::ColouriseIcon, colour);
        QCOMPARE(trayIconInColour(), colour);
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("ColourIcon")), colour ? QStringLiteral("True") : QStringLiteral("False"));

        // Reopened and confirmed unchanged: still the stored choice.
        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [](PrefsWindow* d) { d->btnOK()->click(); });
        QCOMPARE(Globals::ColouriseIcon, colour);
        QCOMPARE(trayIconInColour(), colour);
    }

    void okStoresTheThreeKeysAndTheLoginItem()
    {
        // Every value the fixture holds is the opposite of what is stored.
        start("X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=False\nColourIcon=False\nFilter=0\nIdx=-1\n"
              "Print=0\n");
        // Two rounds: the first OK writes the login entry, so the second opening finds the box
        // ticked. OK again with the same values must leave the same file.
        for (int i = 0; i < 2; ++i) {
            withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [i](PrefsWindow* d) {
                QCOMPARE(d->cbAutoStart()->Value(), i == 1);  // the entry written by the first OK
                d->cbShowOnStart()->setValue(true);
                d->cbAutoStart()->setValue(true);
                d->cbColourIcon()->setValue(true);
                d->btnOK()->click();
            });
        }
        // Only the three values changed, and every other key keeps its value and place.
        QCOMPARE(testsupport::readFile(home->prefsFile()),
                 QByteArray("X=-1\nY=-1\nW=680\nH=450\nShowOnStart=True\nAutoStart=True\nColourIcon=True\nFilter=0\n"
                            "Idx=-1\nPrint=0\n"));
        const QString entry = home->configHome() + QStringLiteral("/autostart/skeldrake.desktop");
        // The autostart folder holds exactly one file.
        QCOMPARE(QDir(home->configHome() + QStringLiteral("/autostart")).entryList(QDir::Files),
                 QStringList{QStringLiteral("skeldrake.desktop")});
        // The entry must pass desktop-file-validate, and its output is shown if it fails.
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY(validate.waitForFinished());
        QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
        const auto keys = platform::DesktopEntry::ReadMainGroup(entry);
        // glibExec splits the Exec line as GLib would, and it must give just the program's path.
        QCOMPARE(glibExec(entry), QStringList{folder->executable()});
        QCOMPARE(keys.value(QStringLiteral("X-KDE-autostart-after")), QStringLiteral("panel"));

        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [](PrefsWindow* d) {
            QVERIFY(d->cbAutoStart()->Value());  // reopened with what was stored
            d->cbAutoStart()->setValue(false);
            d->btnOK()->click();
        });
        // Unticking and OK removes the entry file.
        QVERIFY(!QFile::exists(entry));
    }

    // A path with blanks, quotes and a dollar sign survives the Exec line.
    void loginItemQuotesAnyPath()
    {
        QTemporaryDir dir;
        const QString bundle = dir.path() + QStringLiteral("/my \"odd\" $folder's apps/Skeldrake.app");
        // Creates the program file inside the bundle, so the entry points at something that
        // exists.
        QVERIFY(testsupport::writeFile(bundle + QStringLiteral("/bin/Skeldrake"), "#!/bin/sh\n"));
        QVERIFY(platform::LoginItems::AddFile(platform::FolderItem(bundle), false));
        // Split back, the Exec line gives the one path unchanged.
        QCOMPARE(glibExec(platform::LoginItems::EntryFile().AbsolutePath()), QStringList{bundle + QStringLiteral("/bin/Skeldrake")});
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {platform::LoginItems::EntryFile().AbsolutePath()});
        QVERIFY(validate.waitForFinished());
        QCOMPARE(validate.exitCode(), 0);
    }

    // Writing the login entry again, or pointing it at a moved program,
    // keeps the mode the file had.
    void loginItemRewriteKeepsItsMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0600") << 0600;
        QTest::newRow("0640") << 0640;
    }
    void loginItemRewriteKeepsItsMode()
    {
        QFETCH(int, mode);
        const QString entry = platform::LoginItems::EntryFile().AbsolutePath();
        // The entry is written once, given the row's mode, then written again, and the mode must
        // survive: 0640 stays group-readable.
        QVERIFY(platform::LoginItems::AddFile(platform::FolderItem(folder->path()), false));
        QVERIFY(testsupport::setFileMode(entry, mode));
        QVERIFY(platform::LoginItems::AddFile(platform::FolderItem(folder->path()), false));
        QCOMPARE(testsupport::fileMode(entry), mode);

        // This entry's Exec names a program that is not there. FollowMove points it at this
        // program and keeps the mode.
        QVERIFY(testsupport::writeFile(entry, "[Desktop Entry]\nType=Application\nName=Skeldrake\nExec=/gone/Skeldrake\n"));
        QVERIFY(testsupport::setFileMode(entry, mode));
        platform::LoginItems::FollowMove(platform::FolderItem(folder->path()));
        QCOMPARE(glibExec(entry), QStringList{folder->executable()});
        QCOMPARE(testsupport::fileMode(entry), mode);
    }

    // Entries name programs through these words: @APP@ this program, @GONE@
    // a copy that is no more, @PLAIN@ a file that is not executable, @OTHER@
    // another copy that is there, @LINK@ a link to this program, @ODD@ a
    // folder holding `a "b" $c 100% d/prog`, executable.
    QByteArray withPrograms(const QByteArray& text) const
    {
        const QString h = home->home();
        // Writes a script and makes it readable, writable and executable by its owner only.
        const auto executable = [](const QString& path) {
            return testsupport::writeFile(path, "#!/bin/sh\n")
                   && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        // Runs as a lambda because QVERIFY returns on failure, which needs a void function, while
        // withPrograms returns a QByteArray.
        [&] {
            QVERIFY(testsupport::writeFile(h + QStringLiteral("/plain"), "#!/bin/sh\n"));
            QVERIFY(executable(h + QStringLiteral("/other/Skeldrake.app/bin/Skeldrake")));
            QVERIFY(executable(h + QStringLiteral("/odd/a \"b\" $c 100% d/prog")));
            QVERIFY(QDir().mkpath(h + QStringLiteral("/bin")));
            // QFile::link does not replace an existing name, and a test can call withPrograms
            // twice, so an old link is removed first.
            QFile::remove(h + QStringLiteral("/bin/skeldrake"));
            QVERIFY(QFile::link(folder->executable(), h + QStringLiteral("/bin/skeldrake")));
        }();
        // The gone path's folder, with its blank, is never created.
        return QByteArray(text)
            .replace("@APP@", folder->executable().toUtf8())
            .replace("@GONE@", (h + QStringLiteral("/gone build/Skeldrake.app/bin/Skeldrake")).toUtf8())
            .replace("@PLAIN@", (h + QStringLiteral("/plain")).toUtf8())
            .replace("@OTHER@", (h + QStringLiteral("/other/Skeldrake.app/bin/Skeldrake")).toUtf8())
            .replace("@LINK@", (h + QStringLiteral("/bin/skeldrake")).toUtf8())
            .replace("@ODD@", (h + QStringLiteral("/odd")).toUtf8());
    }

    // The login box shows whether the desktop will start an existing program
    // at the next login, not the stored "AutoStart".
    void loginBoxShowsTheEntry_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("entry");  // empty: no entry
        QTest::addColumn<bool>("ticked");
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Skeldrake\n";
        const QByteArray app = head + "Exec=@APP@\n";
        // An entry ticks the box when it is present, not hidden, not disabled and its Exec names
        // an existing executable, even when AutoStart is False. Any other entry leaves the box
        // clear, even when AutoStart is True.
        QTest::newRow("first start: stored, no entry") << QByteArray("True") << QByteArray() << false;
        QTest::newRow("entry, stored False") << QByteArray("False") << app << true;
        QTest::newRow("entry switched off") << QByteArray("True") << app + "Hidden=true\n" << false;
        QTest::newRow("entry disabled by the session") << QByteArray("True") << app + "X-GNOME-Autostart-enabled=false\n"
                                                       << false;
        QTest::newRow("program gone") << QByteArray("True") << head + "Exec=\"@GONE@\"\n" << false;
        QTest::newRow("program not executable") << QByteArray("True") << head + "Exec=@PLAIN@\n" << false;
        QTest::newRow("no Exec") << QByteArray("True") << head << false;
        QTest::newRow("quoting broken") << QByteArray("True") << head + "Exec=\"@APP@\n" << false;
        // A bare name is looked up on PATH: sh is found, the other name is not.
        QTest::newRow("a bare name on PATH") << QByteArray("True") << head + "Exec=sh -c true\n" << true;
        QTest::newRow("a bare name not on PATH") << QByteArray("False") << head + "Exec=skeldrake-nowhere\n" << false;
        QTest::newRow("quoted and escaped") << QByteArray("True")
                                            << head + "Exec=\"@ODD@/a \\\\\"b\\\\\" \\\\$c 100%% d/prog\" %u\n" << true;
        // A link to this program counts as this program.
        QTest::newRow("through a link") << QByteArray("False") << head + "Exec=@LINK@\n" << true;
    }
    void loginBoxShowsTheEntry()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, entry);
        QFETCH(bool, ticked);
        // Only AutoStart differs from the default preferences.
        start(QByteArray(prefs).replace("AutoStart=True", "AutoStart=" + stored));
        // Written after start-up, which would point a stale entry at this program.
        if (!entry.isEmpty())
            QVERIFY(testsupport::writeFile(platform::LoginItems::EntryFile().AbsolutePath(), withPrograms(entry)));
        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [&](PrefsWindow* d) {
            QCOMPARE(d->cbAutoStart()->Value(), ticked);
            d->btnCancel()->click();
        });
    }

    // Start-up points an entry whose program is gone at this program, on or
    // off as it was, every other line kept; an entry that starts an existing
    // program is the user's or another copy's and stays as it is.
    void startupFollowsAMovedProgram_data()
    {
        QTest::addColumn<QByteArray>("before");  // empty: no entry
        QTest::addColumn<QByteArray>("after");   // empty: as before
        QTest::addColumn<bool>("ticked");
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Skeldrake\n";
        // The tail holds an icon, a key of the user's and an action group whose own Exec names the
        // gone program. The expected results keep all of it as it was, so only the main group's
        // Exec changes.
        const QByteArray tail = "Icon=/somewhere/App48.png\nX-Mine=kept\n\n[Desktop Action new]\nExec=\"@GONE@\" --new\n";
        QTest::newRow("no entry") << QByteArray() << QByteArray() << false;
        // The quoted gone path becomes this program's path, and the enabled line stays.
        QTest::newRow("gone, on") << head + "Exec=\"@GONE@\"\nX-GNOME-Autostart-enabled=true\n" + tail
                                  << head + "Exec=@APP@\nX-GNOME-Autostart-enabled=true\n" + tail << true;
        QTest::newRow("gone, hidden") << head + "Hidden=true\nExec=\"@GONE@\"\n" + tail
                                      << head + "Hidden=true\nExec=@APP@\n" + tail << false;
        QTest::newRow("gone, disabled") << head + "Exec=\"@GONE@\"\nX-GNOME-Autostart-enabled=false\n" + tail
                                        << head + "Exec=@APP@\nX-GNOME-Autostart-enabled=false\n" + tail << false;
        // An entry naming a program that cannot run is taken over, and its argument goes too,
        // leaving Exec with this program alone.
        QTest::newRow("not executable") << head + "Exec=@PLAIN@ --flag\n" << head + "Exec=@APP@\n" << true;
        // With no Exec, one is placed right after the group header, and the comment line above the
        // group stays.
        QTest::newRow("no Exec") << "# mine\n" + head + "Terminal=false\n"
                                 << QByteArray("# mine\n[Desktop Entry]\nExec=@APP@\nType=Application\nName=Skeldrake\n"
                                               "Terminal=false\n")
                                 << true;
        // These three entries name programs that exist, so start-up leaves them as they are.
        QTest::newRow("another copy") << head + "Exec=@OTHER@\n" << QByteArray() << true;
        QTest::newRow("a command of the user's") << head + "Exec=sh -c \"sleep 9; exec skeldrake\"\n" << QByteArray()
                                                 << true;
        QTest::newRow("this program through a link") << head + "Exec=@LINK@\n" << QByteArray() << true;
    }
    void startupFollowsAMovedProgram()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, ticked);
        const QString entry = platform::LoginItems::EntryFile().AbsolutePath();
        if (!before.isEmpty())
            QVERIFY(testsupport::writeFile(entry, withPrograms(before)));
        start();
        if (before.isEmpty())
            QVERIFY(!QFileInfo::exists(QFileInfo(entry).absolutePath()));  // not even the folder
        else
            QCOMPARE(testsupport::readFile(entry), withPrograms(after.isEmpty() ? before : after));
        // A rewritten entry now starts this program.
        if (!after.isEmpty())
            QCOMPARE(glibExec(entry), QStringList{folder->executable()});
        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [&](PrefsWindow* d) {
            QCOMPARE(d->cbAutoStart()->Value(), ticked);
            d->btnCancel()->click();
        });
    }

    // A login entry that cannot be written or removed is reported, and the
    // box shows the real state at the next opening.
    void loginChangeFailureIsTold_data()
    {
        QTest::addColumn<int>("obstacle");  // 0 a file for the folder, 1 a read-only folder, 2 a folder for the entry
        QTest::addColumn<bool>("ticked");   // at every opening
        QTest::addColumn<bool>("tick");
        // Row 0 ticks the box where the folder is a file, so writing fails. Row 1 writes a real
        // entry, then makes its folder read-only, so unticking cannot remove it and the box stays
        // ticked. Row 2 puts a non-empty folder at the entry's path, which leaves the box clear.
        QTest::newRow("a file where the folder should be") << 0 << false << true;
        QTest::newRow("read-only folder, entry kept") << 1 << true << false;
        QTest::newRow("a folder where the entry should be") << 2 << false << false;
    }
    void loginChangeFailureIsTold()
    {
        QFETCH(int, obstacle);
        QFETCH(bool, ticked);
        QFETCH(bool, tick);
        const QString autostart = home->configHome() + QStringLiteral("/autostart");
        if (obstacle == 0) {
            QVERIFY(testsupport::writeFile(autostart, "not a folder"));
        } else if (obstacle == 1) {
            if (::geteuid() == 0)
                QSKIP("a read-only folder does not stop root");
            QVERIFY(platform::LoginItems::AddFile(platform::FolderItem(folder->path()), false));
            QVERIFY(QFile::setPermissions(autostart, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            // Writing a file below the entry's path makes that path a folder.
            QVERIFY(testsupport::writeFile(platform::LoginItems::EntryFile().AbsolutePath() + QStringLiteral("/x"), "x"));
        }
        start();
        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [&](PrefsWindow* d) {
            QCOMPARE(d->cbAutoStart()->Value(), ticked);
            d->cbAutoStart()->setValue(tick);
            ModalAnswerer report;
            d->btnOK()->click();
            QCOMPARE(report.seen.size(), 1);
            QCOMPARE(report.seen[0].className, QStringLiteral("NotifyWindow"));
            QVERIFY(report.seen[0].texts.contains(QStringLiteral("Unable to change the login items.")));
            // The dialog closes despite the failure.
            QVERIFY(!d->isVisible());
        });
        // Reopened, the box shows the same state, since nothing changed on disk.
        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [&](PrefsWindow* d) {
            QCOMPARE(d->cbAutoStart()->Value(), ticked);
            d->btnCancel()->click();
        });
        // Write permission is given back so the temporary home can be removed.
        QFile::setPermissions(autostart, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // OK that cannot store the boxes says so, and the file already there
    // stays whole.
    void prefsSaveFailureIsTold_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("a folder where the file should be") << false;
        QTest::newRow("a full disk") << true;
    }
    void prefsSaveFailureIsTold()
    {
        QFETCH(bool, fullDisk);
        start();
        const QString file = home->prefsFile();
        if (!fullDisk) {
            // The file is replaced by a folder holding another folder, so it cannot be written as
            // a file.
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir().mkpath(file + QStringLiteral("/kept")));
        }
        // Only the full-disk row has contents to compare afterwards.
        const QByteArray before = fullDisk ? testsupport::readFile(file) : QByteArray();
        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [&](PrefsWindow* d) {
            d->cbShowOnStart()->setValue(true);
            ModalAnswerer report;
            // A file-size limit fails the rewrite part-way, as a full disk
            // would; it applies to root too.
            std::signal(SIGXFSZ, SIG_IGN);
            // The old limit is kept and put back right after the click, so only the save is
            // limited.
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            if (fullDisk) {
                rlimit small = saved;
                // 16 bytes is less than the preferences file this save writes, so the rewrite is
                // cut short.
                small.rlim_cur = 16;
                setrlimit(RLIMIT_FSIZE, &small);
            }
            d->btnOK()->click();
            setrlimit(RLIMIT_FSIZE, &saved);
            QVERIFY(!report.seen.isEmpty());
            QCOMPARE(report.seen[0].className, QStringLiteral("NotifyWindow"));
            QVERIFY(report.seen[0].texts.contains(QStringLiteral("Unable to save the preferences.")));
            QVERIFY(!d->isVisible());
        });
        if (fullDisk)
            QCOMPARE(testsupport::readFile(file), before);
        else
            QVERIFY(QFileInfo(file + QStringLiteral("/kept")).isDir());
        // Hidden files are listed too, so no temporary file may be left beside the preferences,
        // and the folder row must not gain a file.
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 fullDisk ? QStringList{QStringLiteral("Skeldrake.prefs")} : QStringList{});
    }

    void applicationUnderAnotherNameLeavesAutostartAlone()
    {
        // The program's folder renamed: there is no "Skeldrake.app" beside it.
        const QString renamed = QFileInfo(folder->path()).absolutePath() + QStringLiteral("/Other.app");
        QVERIFY(QDir().rename(folder->path(), renamed));
        // The app is made to take the renamed folder as its program's place.
        platform::TestSeams::SetExecutablePath(renamed + QStringLiteral("/bin/Skeldrake"));
        QVERIFY(testsupport::writeFile(renamed + QStringLiteral("/Resources/Default"), fixture));
        QVERIFY(testsupport::writeFile(home->prefsFile(), prefs));
        // The app is started without showing the window, and the dialog still opens through its
        // handler.
        startApp();
        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [](PrefsWindow* d) {
            d->cbAutoStart()->setValue(true);
            d->cbShowOnStart()->setValue(true);
            d->btnOK()->click();
        });
        // OK still stores ShowOnStart, while no login entry is written.
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("ShowOnStart")), QStringLiteral("True"));
        QVERIFY(!platform::LoginItems::EntryFile().Exists());
        // The folder is renamed back, since it is expected under its usual name.
        QVERIFY(QDir().rename(renamed, folder->path()));
    }

    // ---- about box

    void aboutIsCentredAndLinks()
    {
        start();
        // The window at 100,80, 680 by 450, has its centre at 440,305.
        w()->setBounds({100, 80, 680, 450});
        withDialog<AboutWindow>([this] { w()->btnAbout_Action(); }, [](AboutWindow* d) {
            QCOMPARE(d->Bounds().topLeft(), QPoint(239, 191));  // 100 + trunc(340 - 200.5), 80 + 225 - 114
            QCOMPARE(d->stProgramName()->text(), QStringLiteral("Skeldrake"));
            QCOMPARE(d->stVersion()->text(), QStringLiteral("Version ") + Globals::GetVersionStr());

            // Clicking the address and the link starts the opener but leaves the box open.
            QTest::mouseClick(d->stEmail(), Qt::LeftButton);
            QTest::mouseClick(d->stURL(), Qt::LeftButton);
            QVERIFY(d->isVisible());
            // Entering the link shows a pointing hand, and leaving it restores the arrow.
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QApplication::sendEvent(d->stURL(), &enter);
            QCOMPARE(d->stURL()->cursor().shape(), Qt::PointingHandCursor);
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(d->stURL(), &leave);
            QCOMPARE(d->stURL()->cursor().shape(), Qt::ArrowCursor);
            QTest::keyClick(d, Qt::Key_Return);  // OK is its only control: Return and Escape mean it
            QVERIFY(!d->isVisible());
        });
        // The two openers run side by side: either may note its address first.
        QVERIFY(testsupport::waitFor([this] { return opener->opened().size() == 2; }));
        QStringList opened = opener->opened();
        // Sorting fixes the order: "xdg-open h" comes before "xdg-open m".
        opened.sort();
        QCOMPARE(opened[0], QStringLiteral("xdg-open https://www.example.org"));
        // Only the mailto scheme of the mail address is checked.
        QVERIFY2(opened[1].startsWith(QStringLiteral("xdg-open mailto:")), qPrintable(opened[1]));

        // Moved, then opened again: centred over the new place.
        w()->setBounds({300, 200, 680, 450});
        // This time the box opens from the Help menu's handler. 300 + 139 = 439 and 200 + 111 =
        // 311, the same offsets as before.
        withDialog<AboutWindow>([this] { w()->HelpAbout_Action(); }, [](AboutWindow* d) {
            QCOMPARE(d->Bounds().topLeft(), QPoint(439, 311));
            QTest::keyClick(d, Qt::Key_Escape);
            QVERIFY(!d->isVisible());
        });
    }

    // The desktop's opener is asked, and its failure is told.
    void websiteTellsWhenNothingOpensIt_data()
    {
        // openerStatus is the status the fake opener reports, and the nonzero row must produce the
        // message.
        QTest::addColumn<int>("openerStatus");
        QTest::addColumn<bool>("told");
        QTest::newRow("opened") << 0 << false;
        QTest::newRow("no browser") << 3 << true;
    }
    void websiteTellsWhenNothingOpensIt()
    {
        QFETCH(int, openerStatus);
        QFETCH(bool, told);
        // A second fake desktop with this row's status, and the checks read what it recorded.
        testsupport::FakeDesktop desktop(openerStatus);
        start();
        ModalAnswerer answerer;
        // The handler returns true even for the failing row. The opener finishes after it returns,
        // and its failure is told afterwards.
        QVERIFY(w()->HelpWebsite_Action());
        // Waits until the one call is recorded and the opener is idle, so the message, if any, has
        // had its chance.
        QVERIFY(testsupport::waitFor([&] { return desktop.opened().size() == 1 && desktop.idle(); }));
        QCOMPARE(desktop.opened(), QStringList{QStringLiteral("xdg-open https://www.example.org")});
        // An empty text means no message may appear.
        QVERIFY(testsupport::toldAfterOpening(answerer, told ? QStringLiteral("Unable to open the web site.") : QString()));
    }

    void websiteMenuItemOpensTheHost()
    {
        start();
        QVERIFY(w()->HelpWebsite_Action());
        // The same call runs through init's opener, which reports status 0.
        QVERIFY(testsupport::waitFor([this] { return opener->opened().size() == 1 && opener->idle(); }));
        QCOMPARE(opener->opened(), QStringList{QStringLiteral("xdg-open https://www.example.org")});
    }
};

// QTEST_MAIN gives these tests a QApplication, which the dialogs need.
QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
