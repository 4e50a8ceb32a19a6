// The add, preferences and about dialogs, through the real dialogs opened
// from the main window.
#include "app/App.h"
#include "app/Globals.h"
#include "app/SupPrefs.h"
#include "platform/Database.h"
#include "platform/DesktopEntry.h"
#include "platform/Launcher.h"
#include "platform/LoginItems.h"
#include "platform/StatusItem.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/OtherConnection.h"
#include "tests/support/TempHome.h"
#include "windows/AboutWindow.h"
#include "windows/AddWindow.h"
#include "windows/MainWindow.h"
#include "windows/PrefsWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <memory>

using testsupport::ModalAnswerer;
using testsupport::OtherConnection;

namespace {

const QByteArray fixture = "[Dock\n>Alpha\n:⌘A\n^True\n?\n[iCal\n>Gamma\n:⌘G\n^False\n?\n";
const QByteArray prefs = "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=True\nColourIcon=True\nFilter=0\nIdx=-1\nPrint=0\n";

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> home;
    std::unique_ptr<testsupport::AppFolder> folder;
    std::unique_ptr<App> app;
    QList<QUrl> opened;

    MainWindow* w() const { return MainWindow::instance(); }

    void start(const QByteArray& preferences = prefs)
    {
        QVERIFY(testsupport::writeFile(folder->resources() + QStringLiteral("/Default"), fixture));
        QVERIFY(testsupport::writeFile(home->prefsFile(), preferences));
        app = std::make_unique<App>();
        MainWindow::instance();
        app->Event_Open();
        w()->show();
        QVERIFY(QTest::qWaitForWindowExposed(w()));
    }

    // Opens a dialog from its main-window button and runs `act` on it while
    // it is up; returns once the dialog has closed.
    template <typename D>
    void withDialog(const std::function<void()>& open, std::function<void(D*)> act)
    {
        bool ran = false;
        ModalAnswerer answerer;
        answerer.setAnswer([&](QWidget* window) {
            // Messages over the dialog are for the test's own answerers.
            auto* dialog = qobject_cast<D*>(window);
            if (!dialog || ran)
                return;
            ran = true;
            QPointer<D> guard(dialog);
            act(dialog);
            if (guard && guard->isVisible())
                guard->close();  // a failed check must not leave it waiting
        });
        open();
        QVERIFY(ran);
    }

    // Rows as another program reads them in the store.
    int rows(const QString& where = QStringLiteral("1 = 1"))
    {
        OtherConnection other(home->databaseFile());
        const QString n = other.value(QStringLiteral("SELECT count(*) FROM Jottle WHERE ") + where);
        return n.isNull() ? -1 : n.toInt();
    }

    QStringList statusMenu() const
    {
        QStringList texts;
        for (QAction* a : app->menu->actions())
            texts << a->text();
        return texts;
    }

private slots:
    void init()
    {
        home = std::make_unique<testsupport::TempHome>();
        folder = std::make_unique<testsupport::AppFolder>();
        opened.clear();
        platform::SetURLHandlerForTesting([this](const QUrl& url) { return opened << url, true; });
    }

    void cleanup()
    {
        platform::SetURLHandlerForTesting({});
        MainWindow::release();
        Globals::DB.reset();
        app.reset();
        folder.reset();
        home.reset();
    }

    // ---- add dialog

    void emptyFieldsAreRefused_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("no description") << "" << "^X";
        QTest::newRow("no shortcut") << "Something" << "";
    }
    void emptyFieldsAreRefused()
    {
        QFETCH(QString, description);
        QFETCH(QString, shortcut);
        start();
        QStringList message;
        withDialog<AddWindow>([this] { w()->btnAdd_Action(); }, [&](AddWindow* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Skeldrake"));
            QCOMPARE(d->size(), QSize(482, 284));
            QVERIFY(!d->Canvas1()->Backdrop().isNull());
            d->edDescription()->setText(description);
            d->edShortcut()->setText(shortcut);
            d->edNotes()->setText(QStringLiteral("kept"));
            ModalAnswerer messages;
            d->btnSave()->click();
            QCOMPARE(messages.seen.size(), 1);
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
        QCOMPARE(rows(QStringLiteral("Description = '   ' AND Shortcut = ' ^T ' AND Category = 'Personal' AND "
                                     "Notes = 'line one\nline two' AND Favourite = 1 AND MenuBar = 0")),
                 2);
        // Listed under "All": the new row is selected.
        const int selected = w()->Listbox1()->ListIndex();
        QVERIFY(selected >= 0);
        QCOMPARE(w()->Listbox1()->Cell(selected, 0), QStringLiteral("   "));
    }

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
        w()->pmFilter()->setListIndex(w()->pmFilter()->findText(QStringLiteral("iCal")));
        withDialog<AddWindow>([this] { w()->btnAdd_Action(); }, [](AddWindow* d) {
            d->edDescription()->setText(QStringLiteral("Mine"));
            d->edShortcut()->setText(QStringLiteral("^M"));
            d->btnSave()->click();
        });
        QCOMPARE(rows(QStringLiteral("Description = 'Mine'")), 1);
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
            QTest::keyClick(d->edDescription(), Qt::Key_Escape);
            QVERIFY(!d->isVisible());
        });
        QCOMPARE(rows(), 2);
    }

    void failedInsertKeepsWhatWasTyped()
    {
        start();
        QVERIFY(Globals::DB->SQLExecute(QStringLiteral("ALTER TABLE Jottle RENAME TO Gone")));
        QVERIFY(Globals::DB->Commit());
        withDialog<AddWindow>([this] { w()->btnAdd_Action(); }, [](AddWindow* d) {
            d->edDescription()->setText(QStringLiteral("Lost?"));
            d->edShortcut()->setText(QStringLiteral("^L"));
            d->cbMenuBar()->setValue(true);
            ModalAnswerer report;
            d->btnSave()->click();
            QCOMPARE(report.seen.size(), 1);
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
        QTest::newRow("read: the commit fails") << int(OtherConnection::Lock::Read);
        QTest::newRow("written: the insert fails") << int(OtherConnection::Lock::Write);
    }
    void lockedStoreKeepsTheDialog()
    {
        QFETCH(int, lock);
        start();
        const QStringList menuBefore = statusMenu();
        OtherConnection other(home->databaseFile());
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
            QVERIFY(other.canWrite());  // rolled back, not left open
            QCOMPARE(rows(QStringLiteral("Description = 'Locked out'")), 0);
            QCOMPARE(statusMenu(), menuBefore);
            QVERIFY(d->isVisible());
            QCOMPARE(d->edDescription()->Text(), QStringLiteral("Locked out"));
            QVERIFY(d->cbMenuBar()->Value());

            ModalAnswerer none;
            d->btnSave()->click();
            QVERIFY(none.seen.isEmpty());
        });
        QVERIFY(other.canWrite());
        QCOMPARE(rows(QStringLiteral("Description = 'Locked out' AND MenuBar = 1")), 1);
        QVERIFY(statusMenu().contains(QStringLiteral("Locked out = ^K")));
    }

    // ---- preferences dialog

    void boxesOpenFromStoredValues()
    {
        start();
        QVERIFY(testsupport::writeFile(home->prefsFile(), "ShowOnStart=True\nAutoStart=False\nColourIcon=1\n"));
        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [](PrefsWindow* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Preferences"));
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
        const qint64 colourIcon = app->statusitem->trayIcon()->icon().cacheKey();
        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [&](PrefsWindow* d) {
            QVERIFY(d->cbColourIcon()->Value());
            d->cbColourIcon()->click();
            QVERIFY(!Globals::ColouriseIcon);
            QVERIFY(app->statusitem->trayIcon()->icon().cacheKey() != colourIcon);
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QCOMPARE(testsupport::readFile(home->prefsFile()), before);
        QVERIFY(!Globals::ColouriseIcon);  // the preview stays for the run
    }

    void okStoresTheThreeKeysAndTheLoginItem()
    {
        start();
        for (int i = 0; i < 2; ++i) {
            withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [](PrefsWindow* d) {
                d->cbShowOnStart()->setValue(false);
                d->cbAutoStart()->setValue(true);
                d->btnOK()->click();
            });
        }
        QCOMPARE(testsupport::readFile(home->prefsFile()),
                 QByteArray("X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=True\nColourIcon=True\nFilter=0\n"
                            "Idx=-1\nPrint=0\n"));
        const QString entry = home->configHome() + QStringLiteral("/autostart/skeldrake.desktop");
        QCOMPARE(QDir(home->configHome() + QStringLiteral("/autostart")).entryList(QDir::Files),
                 QStringList{QStringLiteral("skeldrake.desktop")});
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY(validate.waitForFinished());
        QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
        const auto keys = platform::DesktopEntry::ReadMainGroup(entry);
        QCOMPARE(platform::DesktopEntry::SplitExec(platform::DesktopEntry::UnescapeValue(keys.value(QStringLiteral("Exec")))),
                 QStringList{folder->executable()});
        QCOMPARE(keys.value(QStringLiteral("X-KDE-autostart-after")), QStringLiteral("panel"));

        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [](PrefsWindow* d) {
            QVERIFY(d->cbAutoStart()->Value());  // reopened with what was stored
            d->cbAutoStart()->setValue(false);
            d->btnOK()->click();
        });
        QVERIFY(!QFile::exists(entry));
    }

    // A path with blanks, quotes and a dollar sign survives the Exec line.
    void loginItemQuotesAnyPath()
    {
        QTemporaryDir dir;
        const QString bundle = dir.path() + QStringLiteral("/my \"odd\" $folder's apps/Skeldrake.app");
        QVERIFY(testsupport::writeFile(bundle + QStringLiteral("/bin/Skeldrake"), "#!/bin/sh\n"));
        QVERIFY(platform::LoginItems::AddFile(platform::FolderItem(bundle), false));
        const auto keys = platform::DesktopEntry::ReadMainGroup(platform::LoginItems::EntryFile().AbsolutePath());
        QCOMPARE(platform::DesktopEntry::SplitExec(platform::DesktopEntry::UnescapeValue(keys.value(QStringLiteral("Exec")))),
                 QStringList{bundle + QStringLiteral("/bin/Skeldrake")});
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {platform::LoginItems::EntryFile().AbsolutePath()});
        QVERIFY(validate.waitForFinished());
        QCOMPARE(validate.exitCode(), 0);
    }

    void applicationUnderAnotherNameLeavesAutostartAlone()
    {
        // The program's folder renamed: there is no "Skeldrake.app" beside it.
        const QString renamed = QFileInfo(folder->path()).absolutePath() + QStringLiteral("/Other.app");
        QVERIFY(QDir().rename(folder->path(), renamed));
        platform::SetExecutablePathForTesting(renamed + QStringLiteral("/bin/Skeldrake"));
        QVERIFY(testsupport::writeFile(renamed + QStringLiteral("/Resources/Default"), fixture));
        QVERIFY(testsupport::writeFile(home->prefsFile(), prefs));
        app = std::make_unique<App>();
        MainWindow::instance();
        app->Event_Open();
        withDialog<PrefsWindow>([this] { w()->btnPrefs_Action(); }, [](PrefsWindow* d) {
            d->cbAutoStart()->setValue(true);
            d->cbShowOnStart()->setValue(true);
            d->btnOK()->click();
        });
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("ShowOnStart")), QStringLiteral("True"));
        QVERIFY(!platform::LoginItems::EntryFile().Exists());
        QVERIFY(QDir().rename(renamed, folder->path()));
    }

    // ---- about box

    void aboutIsCentredAndLinks()
    {
        start();
        w()->setBounds({100, 80, 680, 450});
        withDialog<AboutWindow>([this] { w()->btnAbout_Action(); }, [](AboutWindow* d) {
            QCOMPARE(d->Bounds().topLeft(), QPoint(239, 191));  // 100 + trunc(340 - 200.5), 80 + 225 - 114
            QCOMPARE(d->stProgramName()->text(), QStringLiteral("Skeldrake"));
            QCOMPARE(d->stVersion()->text(), QStringLiteral("Version ") + Globals::GetVersionStr());
            QTest::keyClick(d, Qt::Key_Return);
            QTest::keyClick(d, Qt::Key_Escape);
            QVERIFY(d->isVisible());  // neither closes it

            QTest::mouseClick(d->stEmail(), Qt::LeftButton);
            QTest::mouseClick(d->stURL(), Qt::LeftButton);
            QVERIFY(d->isVisible());
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QApplication::sendEvent(d->stURL(), &enter);
            QCOMPARE(d->stURL()->cursor().shape(), Qt::PointingHandCursor);
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(d->stURL(), &leave);
            QCOMPARE(d->stURL()->cursor().shape(), Qt::ArrowCursor);
            d->btnOk()->click();
        });
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0].scheme(), QStringLiteral("mailto"));
        QCOMPARE(opened[1].host(), QStringLiteral("www.example.org"));

        // Moved, then opened again: centred over the new place.
        w()->setBounds({300, 200, 680, 450});
        withDialog<AboutWindow>([this] { w()->HelpAbout_Action(); }, [](AboutWindow* d) {
            QCOMPARE(d->Bounds().topLeft(), QPoint(439, 311));
            d->btnOk()->click();
        });
    }

    void websiteMenuItemOpensTheHost()
    {
        start();
        QVERIFY(w()->HelpWebsite_Action());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].toString(), QStringLiteral("https://www.example.org"));
    }
};

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
