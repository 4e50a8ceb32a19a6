// Start-up on a desktop without a system tray: this program runs on an X
// display of its own with no tray host on it.
#include "app/App.h"
#include "tests/support/InProcessApp.h"
#include "tests/support/ModalAnswerer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <memory>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::ModalAnswerer;

namespace {

// The user's settings, none of them a first-run value.
const QByteArray userPrefs = "X=40\nY=50\nW=610\nH=420\nShowOnStart=True\nAutoStart=False\nColourIcon=True\n"
                             "Filter=3\nIdx=5\nPrint=0\n";

const QByteArray shortcuts = "[Dock\n>Alpha\n:^A\n?\n[Mail\n>Beta\n:^B\n?\n[iCal\n>Gamma\n:^G\n?\n";

}  // namespace

class NoTrayTest : public QObject, testsupport::InProcessApp {
    Q_OBJECT

    // Runs start-up as the program does, answering every message with OK;
    // returns what the user was told.
    QStringList startUp()
    {
        ModalAnswerer answerer;
        startApp({.storeMustOpen = false});
        QStringList told;
        for (const ModalAnswerer::Seen& box : answerer.seen)
            told << box.texts.join(QLatin1Char(' '));
        return told;
    }

private slots:
    void init() { makeHome(shortcuts, userPrefs); }
    void cleanup() { tearDown(); }

    // The message names what is missing; quitting after OK leaves the
    // user's settings as they were, and a killed write's leftover is gone
    // while the user's own copy beside it stays.
    void saysSoAndLeavesThePreferences()
    {
        const QFileInfo prefs(home->prefsFile());
        const QString leftover = prefs.absolutePath() + QStringLiteral("/.Skeldrake.prefs.Xy12Zq.part");
        const QString usersCopy = home->prefsFile() + QStringLiteral(".Saved1");
        QVERIFY(testsupport::writeFile(leftover, "X=0\n"));
        QVERIFY(testsupport::writeFile(usersCopy, "X=0\n"));

        const QStringList told = startUp();

        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("Skeldrake needs a system tray, and this desktop has none.")),
                 qPrintable(told.first()));
        QVERIFY(app->isQuitting());
        QCOMPARE(testsupport::readFile(home->prefsFile()), userPrefs);
        QVERIFY(!QFileInfo::exists(leftover));
        QCOMPARE(testsupport::readFile(usersCopy), QByteArray("X=0\n"));
    }

    // A store that cannot be opened quits at once: no wait for a tray and no
    // second message once quitting has begun.
    void aFailedStoreDoesNotWaitForATray()
    {
        QVERIFY(testsupport::writeFile(home->databaseFile(), QByteArray(4096, 'x')));
        QElapsedTimer clock;
        clock.start();

        const QStringList told = startUp();

        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("Database error")), qPrintable(told.first()));
        QVERIFY(app->isQuitting());
        QCOMPARE(testsupport::readFile(home->prefsFile()), userPrefs);
        QCOMPARE(testsupport::readFile(home->databaseFile()), QByteArray(4096, 'x'));
    }
};

// An X display without a tray host, for as long as the tests run.
static pid_t startDisplay()
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    // Xvfb may write the number and its newline apart, and stops when the
    // pipe is closed before it has written both.
    QByteArray number;
    char c = 0;
    while (number.size() < 16 && ::read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(ready[0]);
    if (c != '\n' || number.isEmpty())
        return -1;
    ::setenv("DISPLAY", (":" + number).constData(), 1);
    return pid;
}

int main(int argc, char** argv)
{
    const pid_t display = startDisplay();
    if (display < 0) {
        std::fprintf(stderr, "no Xvfb display\n");
        return 1;
    }
    int status;
    {
        QApplication qapp(argc, argv);
        NoTrayTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    ::kill(display, SIGTERM);
    ::waitpid(display, nullptr, 0);
    return status;
}

#include "tst_notray.moc"
