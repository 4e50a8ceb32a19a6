// The real program, started and stopped as a user's session would.
#include "tests/support/AppProcess.h"
#include "tests/support/TempHome.h"

#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <csignal>

using namespace testsupport;

static const QByteArray firstRunPrefs =
    "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=True\nAutoStart=True\nColourIcon=True\n"
    "Filter=0\nIdx=-1\nPrint=0\n";

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void firstStartWritesTheDefaultsOnce()
    {
        TempHome home;
        {
            AppProcess app(home);
            QVERIFY(app.start());
            QVERIFY2(waitFor([&] { return readFile(home.prefsFile()) == firstRunPrefs; }),
                     readFile(home.prefsFile()).constData());
            QVERIFY(app.terminate());
            QVERIFY(app.exitedNormally());
            QCOMPARE(app.exitCode(), 0);
        }

        const QDateTime written = QFileInfo(home.prefsFile()).lastModified();
        QThread::msleep(50);
        {
            AppProcess app(home);
            QVERIFY(app.start());
            QThread::msleep(1500);
            QVERIFY(app.terminate());
            QCOMPARE(app.exitCode(), 0);
        }
        QCOMPARE(readFile(home.prefsFile()), firstRunPrefs);
        QCOMPARE(QFileInfo(home.prefsFile()).lastModified(), written);
    }

    // An existing file is never completed with defaults, even when keys are
    // missing from it.
    void existingFileIsLeftAlone()
    {
        TempHome home;
        const QByteArray partial("W=700\nFilter=3\n");
        QVERIFY(writeFile(home.prefsFile(), partial));
        AppProcess app(home);
        QVERIFY(app.start());
        QThread::msleep(1500);
        QVERIFY(app.terminate());
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(readFile(home.prefsFile()), partial);
    }

    void interruptQuitsCleanly()
    {
        TempHome home;
        AppProcess app(home);
        QVERIFY(app.start());
        QVERIFY(waitFor([&] { return QFileInfo::exists(home.prefsFile()); }));
        app.sendSignal(SIGINT);
        QVERIFY(app.waitForExit());
        QVERIFY(app.exitedNormally());
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
