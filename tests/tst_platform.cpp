// The platform core: modal shows, the quit request, folder items.
#include "platform/widgets/Application.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/widgets/Listbox.h"
#include "platform/storage/FolderItem.h"
#include "platform/storage/TextFile.h"
#include "platform/widgets/ModalShow.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <memory>

namespace {

class CountingApp : public platform::Application {
public:
    int closes = 0;
    void Event_Close() override { ++closes; }
};

// A window that may refuse to close and counts its closes.
class Window : public QWidget {
public:
    bool refuse = false;
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++closeEvents;
        if (refuse)
            e->ignore();
    }
};

}  // namespace

class PlatformTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CountingApp> app;

private slots:
    void init() { app = std::make_unique<CountingApp>(); }
    void cleanup()
    {
        app.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            delete w;
    }

    // The window that holds the shared menu bar goes first at shutdown.
    void menuBarGoesWithItsWindow()
    {
        auto* window = new QWidget;
        auto* bar = new QMenuBar(window);
        app->setMenuBar(bar);
        QCOMPARE(app->MenuBar(), bar);
        delete window;
        QCOMPARE(app->MenuBar(), nullptr);
    }

    // A large list's texts are freed after the refill has been shown; a list
    // that goes before that frees them itself (the sanitizer run reports the
    // leak otherwise).
    void droppedListFreesItsEarlierTexts()
    {
        auto model = std::make_unique<platform::ListboxModel>(2);
        model->Clear();
        for (int i = 0; i < 6000; ++i)
            model->AddRow(QString::number(i));
        model->Flush();
        model->Clear();
        model->Flush();
        QCOMPARE(model->rowCount(), 0);
        model.reset();
    }

    void modalShowEndsOnHideCloseOrDestroy_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("hide") << 0;
        QTest::newRow("close") << 1;
        QTest::newRow("destroy") << 2;
    }
    void modalShowEndsOnHideCloseOrDestroy()
    {
        QFETCH(int, how);
        auto* window = new QWidget;
        bool ended = false;
        QTimer::singleShot(50, [&] {
            QVERIFY(window->isVisible());
            QCOMPARE(platform::ModalDepth(), 1);
            if (how == 0)
                window->hide();
            else if (how == 1)
                window->close();
            else
                delete window;
        });
        QTimer watchdog;
        watchdog.callOnTimeout([&] {
            if (!ended)
                QFAIL("modal show did not end");
        });
        watchdog.start(5000);
        platform::ShowModal(window, platform::Modality::None);
        ended = true;
        QCOMPARE(platform::ModalDepth(), 0);
        if (how != 2)
            delete window;
    }

    // Only the program ends a modal show: a close that the window refuses
    // leaves the caller waiting.
    void refusedCloseKeepsWaiting()
    {
        auto* window = new Window;
        window->refuse = true;
        bool ended = false;
        QTimer::singleShot(30, [&] {
            window->close();
            QTimer::singleShot(30, [&] {
                QVERIFY(!ended);
                QVERIFY(window->isVisible());
                window->refuse = false;
                window->close();
            });
        });
        platform::ShowModal(window, platform::Modality::Application);
        ended = true;
        QCOMPARE(window->closeEvents, 2);
        delete window;
    }

    // Field codes from a desktop file's Exec line: only a stand-alone code
    // takes the file, so a path never lands inside a shell command.
    void execFieldCodes_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("args");
        const QString f = QStringLiteral("/my files/it's \"odd\".pdf");
        QTest::newRow("plain %f") << "viewer %f" << QStringList{"viewer", f};
        QTest::newRow("%U with options") << "viewer --new %U" << QStringList{"viewer", "--new", f};
        QTest::newRow("no code: appended") << "viewer" << QStringList{"viewer", f};
        QTest::newRow("inside a shell command") << "sh -c \"viewer %f\"" << QStringList{"sh", "-c", "viewer ", f};
        QTest::newRow("joined to an option") << "viewer --file=%f" << QStringList{"viewer", "--file=", f};
        QTest::newRow("other codes dropped, %% kept") << "viewer %i --zoom=100%% %f" << QStringList{"viewer", "--zoom=100%", f};
        QTest::newRow("quoted program") << "\"/opt/a b/viewer\" %f" << QStringList{"/opt/a b/viewer", f};
        QTest::newRow("broken quoting") << "viewer \"%f" << QStringList{};
    }
    void execFieldCodes()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, args);
        const QString f = QStringLiteral("/my files/it's \"odd\".pdf");
        QCOMPARE(platform::DesktopEntry::ExpandFieldCodes(platform::DesktopEntry::SplitExec(exec), f), args);
        // And a path written by us comes back whole.
        QCOMPARE(platform::DesktopEntry::SplitExec(platform::DesktopEntry::QuoteExecArgument(f)), QStringList{f});
    }

    void applicationModalBlocksOthersAndIsAnswered()
    {
        auto* dialog = new QWidget;
        dialog->setWindowTitle(QStringLiteral("Question"));
        auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
        ok->setObjectName(QStringLiteral("btnOk"));
        connect(ok, &QPushButton::clicked, dialog, &QWidget::hide);

        testsupport::ModalAnswerer answerer;
        platform::ShowModal(dialog, platform::Modality::Application);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, QStringLiteral("Question"));
        QVERIFY(answerer.seen[0].applicationModal);
        QVERIFY(answerer.seen[0].texts.contains(QStringLiteral("OK")));
        QVERIFY(!dialog->isVisible());
        delete dialog;
    }

    // A quit request inside nested modal shows ends them all, closes every
    // window once, raises Event_Close once, and exec returns its code.
    void quitEndsNestedLoopsAndCloses()
    {
        auto* outer = new Window;
        auto* inner = new Window;
        bool outerReturned = false;
        bool innerReturned = false;
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] {
                QTimer::singleShot(0, [&] {
                    app->Quit(0);
                    app->Quit(0);  // a second request changes nothing
                });
                platform::ShowModal(inner, platform::Modality::Application);
                innerReturned = true;
                // After a quit request a modal show returns at once.
                auto* late = new QWidget;
                platform::ShowModal(late, platform::Modality::None);
                QVERIFY(!late->isVisible());
                delete late;
            });
            platform::ShowModal(outer, platform::Modality::None);
            outerReturned = true;
        });
        QTimer watchdog;
        watchdog.callOnTimeout([] { QCoreApplication::exit(99); });
        watchdog.start(5000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(innerReturned);
        QVERIFY(outerReturned);
        QCOMPARE(outer->closeEvents, 1);
        QCOMPARE(inner->closeEvents, 1);
        QCOMPARE(app->closes, 1);
        QVERIFY(app->isQuitting());
    }

    void windowThatRefusesCancelsTheQuit()
    {
        auto* window = new Window;
        window->refuse = true;
        window->show();
        app->Quit(0);
        QCOMPARE(window->closeEvents, 1);
        QCOMPARE(app->closes, 0);
        QVERIFY(!app->isQuitting());
        QVERIFY(window->isVisible());
    }

    void folderItems()
    {
        testsupport::TempHome home;
        platform::FolderItem data = platform::ApplicationDataFolder();
        QCOMPARE(data.AbsolutePath(), home.dataHome());
        QVERIFY(data.IsFolder());
        QCOMPARE(platform::PreferencesFolder().AbsolutePath(), home.configHome());

        platform::FolderItem folder = data.Child(QStringLiteral("Brackenfold"));
        QCOMPARE(folder.Name(), QStringLiteral("Brackenfold"));
        QCOMPARE(folder.Parent(), data);
        QVERIFY(!folder.Exists());
        QVERIFY(folder.CreateAsFolder());
        QCOMPARE(folder.LastErrorCode(), 0);
        QVERIFY(!folder.CreateAsFolder());
        QCOMPARE(folder.LastErrorCode(), EEXIST);

        platform::FolderItem deep = folder.Child(QStringLiteral("a")).Child(QStringLiteral("b"));
        QVERIFY(!deep.CreateAsFolder());
        QCOMPARE(deep.LastErrorCode(), ENOENT);

        for (const char* bad : {"", ".", "..", "a/b"})
            QVERIFY2(folder.Child(QLatin1String(bad)).IsNull(), bad);
    }

    // What the program makes is the user's alone; MakePrivate closes to
    // others only what is the user's own, never what a link leads to.
    void privateModes()
    {
        testsupport::TempHome home;
        const mode_t savedMask = ::umask(0);  // the widest a user could have
        platform::FolderItem folder = platform::ApplicationDataFolder().Child(QStringLiteral("Brackenfold"));
        QVERIFY(folder.CreateAsFolder());
        const platform::FolderItem file = folder.Child(QStringLiteral("notes"));
        auto out = platform::TextOutputStream::Create(file);
        QVERIFY(out);
        out->WriteLine(QByteArray("secret"));
        QVERIFY(out->Commit());
        ::umask(savedMask);
        QCOMPARE(testsupport::fileMode(folder.AbsolutePath()), 0700);
        QCOMPARE(testsupport::fileMode(file.AbsolutePath()), 0600);

        const QString open = home.home() + QStringLiteral("/open");
        QVERIFY(QDir().mkpath(open));
        QVERIFY(testsupport::writeFile(open + QStringLiteral("/file"), "x"));
        QVERIFY(testsupport::setFileMode(open, 0755));
        QVERIFY(testsupport::setFileMode(open + QStringLiteral("/file"), 0664));
        const QString link = home.home() + QStringLiteral("/link");
        QVERIFY(QFile::link(open, link));
        QVERIFY(!platform::FolderItem(link).MakePrivate());
        QCOMPARE(testsupport::fileMode(open), 0755);
        QVERIFY(platform::FolderItem(open).MakePrivate());
        QVERIFY(platform::FolderItem(open + QStringLiteral("/file")).MakePrivate());
        QCOMPARE(testsupport::fileMode(open), 0700);
        QCOMPARE(testsupport::fileMode(open + QStringLiteral("/file")), 0600);
        QVERIFY(!platform::FolderItem(home.home() + QStringLiteral("/missing")).MakePrivate());
    }

    void relativeXdgVariablesAreIgnored()
    {
        testsupport::TempHome home;
        qputenv("XDG_CONFIG_HOME", "relative/config");
        QCOMPARE(platform::PreferencesFolder().AbsolutePath(), home.home() + QStringLiteral("/.config"));
    }
};

QTEST_MAIN(PlatformTest)
#include "tst_platform.moc"
