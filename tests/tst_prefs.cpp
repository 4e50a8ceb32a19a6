// The preferences file: naming, reading, storing, and what junk does to it.
#include "app/SupPrefs.h"
#include "platform/TestSeams.h"
#include "platform/widgets/Application.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <memory>
#include <sys/resource.h>
#include <csignal>
#include <sys/inotify.h>
#include <unistd.h>

using testsupport::readFile;
using testsupport::writeFile;

class PrefsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> home;
    QString file() const { return home->prefsFile(); }

private slots:
    void init()
    {
        home = std::make_unique<testsupport::TempHome>();
        platform::TestSeams::SetExecutablePath(QStringLiteral("/opt/app/Skeldrake.app/bin/Skeldrake"));
    }
    void cleanup() { home.reset(); }

    void fileNameRule_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Skeldrake" << "Skeldrake.prefs";
        QTest::newRow(".exe") << "Skeldrake.exe" << "Skeldrake.prefs";
        QTest::newRow(".EXE") << "Skeldrake.EXE" << "Skeldrake.prefs";
        QTest::newRow(".Debug") << "Skeldrake.Debug" << "Skeldrake.prefs";
        QTest::newRow(".Debug.exe") << "Skeldrake.Debug.exe" << "Skeldrake.prefs";
        QTest::newRow("middle") << "Skel.exedrake" << "Skeldrake.prefs";
        QTest::newRow("every one") << "a.exeb.exec" << "abc.prefs";
        QTest::newRow("other suffix kept") << "Skeldrake.bin" << "Skeldrake.bin.prefs";
    }
    void fileNameRule()
    {
        QFETCH(QString, executable);
        QFETCH(QString, expected);
        QCOMPARE(SupPrefs::FileNameFor(executable), expected);

        platform::TestSeams::SetExecutablePath(QStringLiteral("/opt/bin/") + executable);
        SupPrefs::PutPref(QStringLiteral("k"), QStringLiteral("v"));
        QCOMPARE(SupPrefs::PrefFileName(), home->configHome() + QStringLiteral("/Brackenfold/") + expected);
    }

    void noFileReadsEmptyAndMakesTheFolder()
    {
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("X")), QString());
        QCOMPARE(SupPrefs::PrefFileName(), QString());
        QVERIFY(QFileInfo(home->configHome() + QStringLiteral("/Brackenfold")).isDir());
        QVERIFY(!QFile::exists(file()));
    }

    void firstStoreCreatesTheFileWithOneLine()
    {
        SupPrefs::PutPref(QStringLiteral("X"), QStringLiteral("-1"));
        QCOMPARE(readFile(file()), QByteArray("X=-1\n"));
        QCOMPARE(SupPrefs::PrefFileName(), file());
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("X")), QStringLiteral("-1"));
    }

    void updateKeepsOrderAndNewKeysAppend()
    {
        writeFile(file(), "X=1\nY=2\nW=3\n");
        SupPrefs::PutPref(QStringLiteral("Y"), QStringLiteral("20"));
        QCOMPARE(readFile(file()), QByteArray("X=1\nY=20\nW=3\n"));
        SupPrefs::PutPref(QStringLiteral("H"), QStringLiteral("4"));
        QCOMPARE(readFile(file()), QByteArray("X=1\nY=20\nW=3\nH=4\n"));
    }

    // A rewrite replaces the file but keeps the mode it had.
    void rewriteKeepsTheFilesMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0600") << 0600;
        QTest::newRow("0640") << 0640;
    }
    void rewriteKeepsTheFilesMode()
    {
        QFETCH(int, mode);
        writeFile(file(), "X=1\n");
        QVERIFY(testsupport::setFileMode(file(), mode));
        SupPrefs::PutPref(QStringLiteral("X"), QStringLiteral("2"));
        QCOMPARE(readFile(file()), QByteArray("X=2\n"));
        QCOMPARE(testsupport::fileMode(file()), mode);
    }

    void firstLineOfADuplicateKeyWins()
    {
        writeFile(file(), "X=1\nY=2\nX=3\n");
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("X")), QStringLiteral("1"));
        SupPrefs::PutPref(QStringLiteral("X"), QStringLiteral("9"));
        QCOMPARE(readFile(file()), QByteArray("X=9\nY=2\nX=3\n"));
    }

    void secondEqualsSignEndsTheValue()
    {
        writeFile(file(), "A=b=c\nB=x\n");
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("A")), QStringLiteral("b"));
        SupPrefs::PutPref(QStringLiteral("B"), QStringLiteral("y"));
        QCOMPARE(readFile(file()), QByteArray("A=b\nB=y\n"));
    }

    // A hand-written note has no "=": it reads as nothing, stays where it
    // is, and every store around it still lands.
    void lineWithoutEqualsIsKeptAndStoresGoOn()
    {
        writeFile(file(), "X=1\n# my note\nShowOnStart\nY=2\n");
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("ShowOnStart")), QString());
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("Y")), QStringLiteral("2"));
        SupPrefs::PutPref(QStringLiteral("Y"), QStringLiteral("5"));
        SupPrefs::PutPref(QStringLiteral("New"), QStringLiteral("6"));
        QCOMPARE(readFile(file()), QByteArray("X=1\n# my note\nShowOnStart\nY=5\nNew=6\n"));
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("New")), QStringLiteral("6"));
    }

    // What a write killed before its rename leaves: ".<file>.XXXXXX.part".
    // Only those names go; the user's own files beside it stay.
    void leftoversOfKilledWritesAreRemoved()
    {
        SupPrefs::PutPref(QStringLiteral("X"), QStringLiteral("1"));
        const QString folder = QFileInfo(file()).absolutePath();
        const QStringList leftovers{QStringLiteral(".Skeldrake.prefs.FrMyiW.part"),
                                    QStringLiteral(".Skeldrake.prefs.a1B2c3.part")};
        const QStringList others{
            QStringLiteral("Skeldrake.prefs.backup"),      QStringLiteral("Skeldrake.prefs.old123"),
            QStringLiteral("Skeldrake.prefs.Saved1"),      QStringLiteral("Skeldrake.prefs.FrMyiW"),
            QStringLiteral("Skeldrake.prefs.bak"),         QStringLiteral(".Skeldrake.prefs.FrMyiW"),
            QStringLiteral("Skeldrake.prefs.FrMyiW.part"), QStringLiteral(".Skeldrake.prefs.a1B2c.part"),
            QStringLiteral(".Skeldrake.prefs.a1-2c3.part"), QStringLiteral(".Skeldrake.prefs.a1B2c3.partX"),
            QStringLiteral(".Other.prefs.FrMyiW.part"),    QStringLiteral(".Skeldrake.prefsXFrMyiW.part")};
        for (const QString& name : leftovers + others)
            QVERIFY(writeFile(folder + QLatin1Char('/') + name, "X=0\n"));

        SupPrefs::RemoveUnfinishedWrites();

        QStringList expected = others;
        expected << QStringLiteral("Skeldrake.prefs");
        expected.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        QCOMPARE(readFile(file()), QByteArray("X=1\n"));
    }

    // The name a store really writes through before its rename is one the
    // start-up sweep removes: a store killed there leaves nothing for good.
    void theStoresTemporaryNameIsSwept()
    {
        QVERIFY(writeFile(file(), "X=1\n"));
        const QString folder = QFileInfo(file()).absolutePath();
        const int watch = ::inotify_init1(IN_NONBLOCK);
        QVERIFY(watch >= 0);
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_FROM) >= 0);
        QVERIFY(SupPrefs::PutPref(QStringLiteral("Y"), QStringLiteral("2")));
        QStringList made;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && !made.contains(QFile::decodeName(event->name)))
                    made << QFile::decodeName(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::close(watch);
        QCOMPARE(made.size(), 1);
        QCOMPARE(readFile(file()), QByteArray("X=1\nY=2\n"));

        QVERIFY(writeFile(folder + QLatin1Char('/') + made[0], "X=0\n"));
        SupPrefs::RemoveUnfinishedWrites();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Skeldrake.prefs")});
        QCOMPARE(readFile(file()), QByteArray("X=1\nY=2\n"));
    }

    void emptyValueIsWrittenAndReadsEmpty()
    {
        SupPrefs::PutPref(QStringLiteral("Filter"), QString());
        QCOMPARE(readFile(file()), QByteArray("Filter=\n"));
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("Filter")), QString());
    }

    void junkIsReadSafelyAndKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("afterStore");  // after storing Z=1
        const QByteArray binary = QByteArray::fromHex("423d0001fffe80") + "junk\n";
        QTest::newRow("binary bytes kept byte for byte")
            << (binary + "X=1\n") << "X" << "1" << (binary + "X=1\nZ=1\n");
        const QByteArray longValue(200000, 'v');
        QTest::newRow("very long line") << ("L=" + longValue + "\nX=1\n") << "L" << QString::fromLatin1(longValue)
                                        << ("L=" + longValue + "\nX=1\nZ=1\n");
        QTest::newRow("CRLF line ends") << QByteArray("X=1\r\nY=2\r\n") << "Y" << "2"
                                        << QByteArray("X=1\nY=2\nZ=1\n");
        QTest::newRow("blank lines") << QByteArray("X=1\n\n\nY=2\n") << "Y" << "2"
                                     << QByteArray("X=1\nY=2\nZ=1\n");
        QTest::newRow("no final line end") << QByteArray("X=1\nY=2") << "Y" << "2"
                                           << QByteArray("X=1\nY=2\nZ=1\n");
    }
    void junkIsReadSafelyAndKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, afterStore);
        writeFile(file(), content);
        QCOMPARE(SupPrefs::GetPref(key), value);
        SupPrefs::PutPref(QStringLiteral("Z"), QStringLiteral("1"));
        QCOMPARE(readFile(file()), afterStore);
    }

    void unreachableFileFailsSilently()
    {
        // Root ignores permissions, so block the path with a file where the
        // folder should be, then with a folder where the file should be.
        const QString folder = home->configHome() + QStringLiteral("/Brackenfold");
        writeFile(folder, "not a folder");
        SupPrefs::PutPref(QStringLiteral("X"), QStringLiteral("1"));
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("X")), QString());
        QCOMPARE(SupPrefs::PrefFileName(), QString());
        QCOMPARE(readFile(folder), QByteArray("not a folder"));

        QFile::remove(folder);
        QVERIFY(QDir().mkpath(file()));
        SupPrefs::PutPref(QStringLiteral("X"), QStringLiteral("1"));
        QCOMPARE(SupPrefs::GetPref(QStringLiteral("X")), QString());
        QVERIFY(QFileInfo(file()).isDir());
    }

    void failedRewriteLeavesTheOldFileWhole()
    {
        const QByteArray content("X=1\nY=2\nW=680\nH=450\nShowOnStart=True\n");
        writeFile(file(), content);

        // A file-size limit makes the rewrite fail part-way, as a full disk
        // would; it applies to root too.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
        SupPrefs::PutPref(QStringLiteral("ShowOnStart"), QStringLiteral("False"));
        setrlimit(RLIMIT_FSIZE, &saved);

        QCOMPARE(readFile(file()), content);
        QCOMPARE(QDir(QFileInfo(file()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Skeldrake.prefs")});

        SupPrefs::PutPref(QStringLiteral("ShowOnStart"), QStringLiteral("False"));
        QCOMPARE(readFile(file()), QByteArray("X=1\nY=2\nW=680\nH=450\nShowOnStart=False\n"));
    }
};

QTEST_GUILESS_MAIN(PrefsTest)
#include "tst_prefs.moc"
