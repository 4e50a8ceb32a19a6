// One copy of the program per user, and "Show Skeldrake" bringing the main
// window back from wherever the user left it.
#include "platform/desktop/SingleInstance.h"
#include "tests/support/AppProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowManager.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Every file under `folder` with its size, time and content, to tell whether
// anything was touched.
QStringList snapshot(const QString& folder)
{
    QStringList files;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (info.isDir()) {
            files << info.filePath() + QStringLiteral("/") << snapshot(info.filePath());
            continue;
        }
        files << QStringLiteral("%1 %2 %3 %4")
                     .arg(info.filePath())
                     .arg(info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch())
                     .arg(QString::fromLatin1(readFile(info.filePath()).toHex().left(64)));
    }
    return files;
}

bool mainWindowShown()
{
    return !Display::windowsTitled(QStringLiteral("Skeldrake")).isEmpty();
}

// The start lock of the store in `home`: beside the store.
platform::FolderItem startLock(const TempHome& home)
{
    return platform::FolderItem(home.dataHome() + QStringLiteral("/Brackenfold/Skeldrake.lock"));
}

QString serverName(const TempHome& home)
{
    return platform::SingleInstance::ServerName(startLock(home));
}

// A second local user for the test to act as, made once where the test can
// (as root); empty where it cannot.
QString otherUser()
{
    if (::geteuid() != 0)
        return {};
    const QString name = QStringLiteral("skeldrake-other");
    const auto known = [&] {
        QProcess id;
        id.start(QStringLiteral("id"), {QStringLiteral("-u"), name});
        return id.waitForFinished() && id.exitCode() == 0;
    };
    if (!known()) {
        QProcess add;
        add.start(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                              QStringLiteral("--user-group"), QStringLiteral("--shell"),
                                              QStringLiteral("/usr/sbin/nologin"), name});
        add.waitForFinished();
    }
    return known() ? name : QString();
}

// Runs a shell command as `user`, with none of this process's groups.
bool runAs(const QString& user, const QString& command, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=") + user, QStringLiteral("--regid=") + user,
                                                   QStringLiteral("--clear-groups"), QStringLiteral("/bin/sh"),
                                                   QStringLiteral("-c"), command}
                                           << arguments);
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

class InstanceTest : public QObject {
    Q_OBJECT

private slots:
    // A second launch asks the running copy to show its window and ends with
    // status 0, leaving the store and the preferences exactly as they were.
    void secondLaunchShowsTheRunningCopy()
    {
        TempHome home;
        QVERIFY(writeFile(home.prefsFile(), "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=False\n"
                                            "ColourIcon=True\nFilter=0\nIdx=-1\nPrint=0\n"));
        AppProcess first(home);
        QVERIFY(first.start());
        QVERIFY(waitFor([&] { return QFileInfo::exists(home.databaseFile()); }));
        QVERIFY(waitFor([] { return Display::trayHasIcon(QStringLiteral("Skeldrake")); }));
        QThread::msleep(300);
        QVERIFY(!mainWindowShown());
        const QStringList before = snapshot(home.home());
        QThread::msleep(50);  // a write now would show in the times

        AppProcess second(home);
        QVERIFY(second.start());
        QVERIFY(second.waitForExit(10000));
        QVERIFY(second.exitedNormally());
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(waitFor(mainWindowShown), first.output().constData());
        QCOMPARE(Display::windowsTitled(QStringLiteral("Skeldrake")).size(), 1);
        QCOMPARE(snapshot(home.home()), before);
        QVERIFY(first.process.state() == QProcess::Running);

        QVERIFY(first.terminate());
        QCOMPARE(first.exitCode(), 0);
    }

    // A copy killed outright leaves its socket behind; the next start takes
    // over and is then the one a further launch finds.
    void killedCopyDoesNotBlockTheNextStart()
    {
        TempHome home;
        {
            AppProcess killed(home);
            QVERIFY(killed.start());
            QVERIFY(waitFor(mainWindowShown));
            QVERIFY(QFileInfo::exists(serverName(home)));
            killed.sendSignal(SIGKILL);
            QVERIFY(killed.waitForExit());
        }
        QVERIFY(waitFor([] { return !mainWindowShown(); }));
        QVERIFY(QFileInfo::exists(serverName(home)));

        AppProcess next(home);
        QVERIFY(next.start());
        QVERIFY2(waitFor(mainWindowShown), next.output().constData());
        QThread::msleep(500);
        QVERIFY(next.process.state() == QProcess::Running);

        AppProcess further(home);
        QVERIFY(further.start());
        QVERIFY(further.waitForExit());
        QCOMPARE(further.exitCode(), 0);
        QVERIFY(next.process.state() == QProcess::Running);

        QVERIFY(next.terminate());
        QCOMPARE(next.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(serverName(home)));
    }

    // One copy runs per store: copies with stores of their own run side by
    // side, whatever their preferences folder; a copy of the same store
    // brings the running one forward instead, even from another
    // preferences folder.
    void copiesWithTheirOwnStoresRunSideBySide_data()
    {
        QTest::addColumn<bool>("otherConfig");
        QTest::addColumn<bool>("otherData");
        QTest::newRow("another home") << true << true;
        QTest::newRow("another data folder") << false << true;
        QTest::newRow("another config folder, the same store") << true << false;
    }

    void copiesWithTheirOwnStoresRunSideBySide()
    {
        QFETCH(bool, otherConfig);
        QFETCH(bool, otherData);
        TempHome one;
        AppProcess a(one);
        QVERIFY(a.start());
        QVERIFY(waitFor(mainWindowShown));
        TempHome two;
        QProcessEnvironment env = one.environment();
        if (otherConfig)
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), two.configHome());
        if (otherData)
            env.insert(QStringLiteral("XDG_DATA_HOME"), two.dataHome());
        AppProcess b(two);
        b.process.setProcessEnvironment(env);
        QVERIFY(b.start());
        if (otherData) {
            QVERIFY2(waitFor([] { return Display::windowsTitled(QStringLiteral("Skeldrake")).size() == 2; }),
                     b.output().constData());
            QVERIFY(b.terminate());
            QCOMPARE(b.exitCode(), 0);
        } else {
            QVERIFY(b.waitForExit());
            QCOMPARE(b.exitCode(), 0);
            QCOMPARE(Display::windowsTitled(QStringLiteral("Skeldrake")).size(), 1);
            QVERIFY(!QFileInfo::exists(two.configHome()));
        }
        QVERIFY(a.terminate());
        QCOMPARE(a.exitCode(), 0);
    }

    // Whether the session names a runtime folder changes where the socket
    // goes, not how many copies of one store run; and another local user who
    // makes the temporary folder's name first neither lets a second copy run
    // nor keeps the first from starting.
    void oneCopyPerStoreWhateverTheSession_data()
    {
        QTest::addColumn<bool>("firstRuntime");
        QTest::addColumn<bool>("secondRuntime");
        QTest::addColumn<QString>("squatter");  // the mode of another user's folder in the way
        QTest::newRow("with a runtime folder, then without") << true << false << "";
        QTest::newRow("without, then with") << false << true << "";
        QTest::newRow("another user's open folder in the way") << false << false << "1777";
        QTest::newRow("another user's closed folder in the way") << false << false << "0700";
        QTest::newRow("another user's folder, then a runtime folder") << false << true << "1777";
    }

    void oneCopyPerStoreWhateverTheSession()
    {
        QFETCH(bool, firstRuntime);
        QFETCH(bool, secondRuntime);
        QFETCH(QString, squatter);
        TempHome home;
        QVERIFY(writeFile(home.prefsFile(), "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=False\n"
                                            "ColourIcon=True\nFilter=0\nIdx=-1\nPrint=0\n"));
        QTemporaryDir shared;  // a temporary folder every user can write in, like /tmp
        QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        const QString runtime = home.home() + QStringLiteral("/run");
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (!squatter.isEmpty()) {
            const QString other = otherUser();
            if (other.isEmpty())
                QSKIP("needs a second local user, which only root can become");
            const QString taken = shared.path() + QStringLiteral("/skeldrake-%1").arg(::getuid());
            QVERIFY(runAs(other, QStringLiteral("mkdir -m \"$1\" \"$0\""), {taken, squatter}));
            struct stat info {};
            QCOMPARE(::lstat(QFile::encodeName(taken).constData(), &info), 0);
            QVERIFY(info.st_uid != ::getuid());
        }
        const auto environment = [&](bool withRuntime) {
            QProcessEnvironment env = home.environment();
            env.insert(QStringLiteral("TMPDIR"), shared.path());
            if (withRuntime)
                env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            else
                env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            return env;
        };

        AppProcess first(home);
        first.process.setProcessEnvironment(environment(firstRuntime));
        QVERIFY(first.start());
        QVERIFY2(waitFor([] { return Display::trayHasIcon(QStringLiteral("Skeldrake")); }), first.output().constData());
        QVERIFY(!mainWindowShown());

        AppProcess second(home);
        second.process.setProcessEnvironment(environment(secondRuntime));
        QVERIFY(second.start());
        QVERIFY(second.waitForExit(20000));
        QVERIFY(second.exitedNormally());
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(waitFor(mainWindowShown), second.output().constData());
        QCOMPARE(Display::windowsTitled(QStringLiteral("Skeldrake")).size(), 1);
        QVERIFY(first.process.state() == QProcess::Running);

        QVERIFY(first.terminate());
        QCOMPARE(first.exitCode(), 0);
        // The socket went with the copy that made it, and a folder made for it.
        const QDir temp(shared.path());
        const QString own = QStringLiteral("skeldrake-%1").arg(::getuid());
        QCOMPARE(temp.entryList({own + QStringLiteral("-*")}, QDir::AllEntries | QDir::Hidden), QStringList());
        if (squatter.isEmpty() && !firstRuntime)
            QCOMPARE(QDir(temp.filePath(own)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
    }

    // Wherever the socket can or cannot be made, one copy runs: a second
    // launch brings the first forward, or says it cannot reach it, and ends
    // with status 0.
    void oneCopyWhereverTheSocketGoes_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("temp");
        QTest::addColumn<bool>("reachable");
        const QString longName(120, QLatin1Char('r'));
        QTest::newRow("runtime folder") << "run" << "tmp" << true;
        QTest::newRow("no runtime folder") << "" << "tmp" << true;
        QTest::newRow("runtime path too long for a socket") << "run/" + longName << "tmp" << true;
        QTest::newRow("runtime folder open to others") << "open" << "tmp" << true;
        QTest::newRow("runtime folder is a file") << "file" << "tmp" << true;
        QTest::newRow("directory at the socket path") << "blocked" << "tmp" << true;
        QTest::newRow("no socket anywhere") << "run/" + longName << "tmp/" + longName << false;
    }

    void oneCopyWhereverTheSocketGoes()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, temp);
        QFETCH(bool, reachable);
        TempHome home;
        QVERIFY(writeFile(home.prefsFile(), "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=False\n"
                                            "ColourIcon=True\nFilter=0\nIdx=-1\nPrint=0\n"));
        const auto privateFolder = [&](const QString& name, QFile::Permissions permissions) {
            const QString path = home.home() + QLatin1Char('/') + name;
            QDir().mkpath(path);
            QFile::setPermissions(path, permissions);
            return path;
        };
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QProcessEnvironment env = home.environment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), privateFolder(temp, owner | QFile::ReadOther | QFile::ExeOther |
                                                                     QFile::WriteOther));
        if (runtime == QLatin1String("file")) {
            QVERIFY(writeFile(home.home() + QStringLiteral("/file"), "x"));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.home() + QStringLiteral("/file"));
        } else if (runtime == QLatin1String("open")) {
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       privateFolder(runtime, owner | QFile::ReadOther | QFile::ExeOther | QFile::WriteOther));
        } else if (!runtime.isEmpty()) {
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), privateFolder(runtime, owner));
        }
        if (runtime == QLatin1String("blocked")) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(env.value(QStringLiteral("XDG_RUNTIME_DIR"))));
            QVERIFY(QDir().mkpath(startLock(home).Parent().AbsolutePath()));
            const QString socket = platform::SingleInstance::ServerNames(startLock(home)).value(0);
            qunsetenv("XDG_RUNTIME_DIR");
            QVERIFY(socket.startsWith(env.value(QStringLiteral("XDG_RUNTIME_DIR"))));
            QVERIFY(QDir().mkpath(socket));
        }

        AppProcess first(home);
        first.process.setProcessEnvironment(env);
        QVERIFY(first.start());
        QVERIFY(waitFor([] { return Display::trayHasIcon(QStringLiteral("Skeldrake")); }));
        QVERIFY(!mainWindowShown());

        AppProcess second(home);
        second.process.setProcessEnvironment(env);
        QVERIFY(second.start());
        QVERIFY(second.waitForExit(20000));
        QVERIFY(second.exitedNormally());
        QCOMPARE(second.exitCode(), 0);
        if (reachable) {
            QVERIFY2(waitFor(mainWindowShown), first.output().constData());
        } else {
            QVERIFY2(second.output().contains("already running"), second.output().constData());
            QVERIFY(!mainWindowShown());
        }
        QVERIFY(first.process.state() == QProcess::Running);
        QCOMPARE(Display::windowsTitled(QStringLiteral("Skeldrake")).size(), reachable ? 1 : 0);

        QVERIFY(first.terminate());
        QCOMPARE(first.exitCode(), 0);
    }

    // Another user who makes the folder this user's copy would use, holds a
    // lock there and answers as a running copy would, does not stop the
    // program from starting: not even while the store's lock is held (a copy
    // starting) and still names that place from an earlier run.
    void otherUsersListenerIsNotBelieved()
    {
        if (::getuid() != 0)
            QSKIP("needs root to listen as another user");
        TempHome home;
        QTemporaryDir shared;  // a temporary folder everyone can reach, like /tmp
        const QString temp = shared.path();
        QVERIFY(QFile::setPermissions(temp, QFile::Permissions(0x7777)));
        // The socket's own name depends only on the user and the folders.
        QVERIFY(QDir().mkpath(startLock(home).Parent().AbsolutePath()));
        const QString file = QFileInfo(platform::SingleInstance::ServerNames(startLock(home)).constLast()).fileName();
        const QString folder = temp + QStringLiteral("/skeldrake-%1").arg(::getuid());
        const QString socket = folder + QLatin1Char('/') + file;

        // Takes the lock and listens where told, answering every request as a
        // running copy would. The system's python: nobody can run it.
        const QString listener = QStringLiteral(R"(
import os, socket, sys
path = sys.argv[1]
os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
os.chmod(os.path.dirname(path), 0o700)
s = socket.socket(socket.AF_UNIX)
s.bind(path)
s.listen(5)
with open(path + ".lock", "w") as lock:
    lock.write("%d\n%s\n%s\n" % (os.getpid(), os.path.basename(os.path.realpath(sys.executable)), socket.gethostname()))
print("listening", flush=True)
while True:
    c, _ = s.accept()
    c.recv(64); c.sendall(b"shown\n"); c.close()
)");
        QProcess fake;
        fake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fake.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                               QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"),
                                               QStringLiteral("-c"), listener, socket});
        QVERIFY(fake.waitForStarted());
        QVERIFY(waitFor([&] { return fake.canReadLine() || (fake.waitForReadyRead(100) && fake.canReadLine()); }));
        QVERIFY(QFileInfo::exists(socket));

        // A copy of this user's that has taken the lock and not yet noted
        // its own socket over the one of an earlier run.
        const QByteArray lockPath = QFile::encodeName(startLock(home).AbsolutePath());
        const int held = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        const QByteArray earlier = QFile::encodeName(socket) + '\n';
        QCOMPARE(::write(held, earlier.constData(), earlier.size()), earlier.size());

        QProcessEnvironment env = home.environment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), temp);
        AppProcess app(home);
        app.process.setProcessEnvironment(env);
        QVERIFY(app.start());
        QThread::msleep(1500);
        QVERIFY2(app.process.state() == QProcess::Running, "the other user's answer was believed");
        ::close(held);
        QVERIFY2(waitFor(mainWindowShown), app.output().constData());
        QVERIFY(app.process.state() == QProcess::Running);
        QVERIFY(waitFor([&] { return QFileInfo::exists(home.databaseFile()); }));
        QVERIFY(app.terminate());
        QCOMPARE(app.exitCode(), 0);
        fake.kill();
        fake.waitForFinished();
    }

    // Folders named by bytes that do not read as text: the files go in the
    // folders named, and are found there again at the next start.
    void foldersNamedByAnyBytes_data()
    {
        QTest::addColumn<bool>("oddConfig");
        QTest::addColumn<bool>("oddData");
        QTest::newRow("data folder") << false << true;
        QTest::newRow("config folder") << true << false;
        QTest::newRow("both") << true << true;
    }

    void foldersNamedByAnyBytes()
    {
        QFETCH(bool, oddConfig);
        QFETCH(bool, oddData);
        TempHome home;
        const QByteArray root = QFile::encodeName(home.home());
        const QByteArray data = oddData ? root + "/data\xff" : QFile::encodeName(home.dataHome());
        const QByteArray config = oddConfig ? root + "/conf\xff" : QFile::encodeName(home.configHome());
        const QByteArray database = data + QFile::encodeName(home.databaseFile().mid(home.dataHome().size()));
        const QByteArray prefs = config + QFile::encodeName(home.prefsFile().mid(home.configHome().size()));
        const auto exists = [](const QByteArray& path) { return ::access(path.constData(), F_OK) == 0; };
        // The names as text would read them: where a wrong turn would put them.
        const QByteArray invented[] = {root + "/data\xef\xbf\xbd", root + "/conf\xef\xbf\xbd"};

        // The shell's printf makes the bytes; arguments are text.
        const auto octal = [](const QByteArray& bytes) {
            QString escaped;
            for (const char c : bytes)
                escaped += QStringLiteral("\\%1").arg(uchar(c), 3, 8, QLatin1Char('0'));
            return escaped;
        };
        const auto launch = [&](AppProcess& app) {
            app.process.setProgram(QStringLiteral("/bin/sh"));
            app.process.setArguments({QStringLiteral("-c"),
                                      QStringLiteral("export XDG_DATA_HOME=\"$(printf '%1')\" "
                                                     "XDG_CONFIG_HOME=\"$(printf '%2')\"; exec \"$0\"")
                                          .arg(octal(data), octal(config)),
                                      QStringLiteral(SKELDRAKE_EXECUTABLE)});
            return app.start();
        };
        ino_t first = 0;
        {
            AppProcess app(home);
            QVERIFY(launch(app));
            QVERIFY2(waitFor([&] { return exists(database) && exists(prefs); }), app.output().constData());
            QVERIFY(waitFor(mainWindowShown));
            QVERIFY(app.terminate());
            QCOMPARE(app.exitCode(), 0);
            struct stat info {};
            QCOMPARE(::stat(database.constData(), &info), 0);
            first = info.st_ino;
        }
        {
            AppProcess app(home);
            QVERIFY(launch(app));
            QVERIFY(waitFor(mainWindowShown));
            struct stat info {};
            QCOMPARE(::stat(database.constData(), &info), 0);
            QCOMPARE(info.st_ino, first);
            QVERIFY(app.terminate());
            QCOMPARE(app.exitCode(), 0);
        }
        for (const QByteArray& path : invented)
            QVERIFY2(!exists(path), path.constData());
        // Qt cannot name these folders to remove them.
        QProcess::execute(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("rm -rf -- \"$0\"/data?* \"$0\"/conf?*"), home.home()});
    }

    // A launch that comes while the running copy is still starting (here:
    // waiting for its tray host) shows the window once start-up is done,
    // although "ShowOnStart" is off.
    void launchDuringStartUpIsKept()
    {
        WindowManager wm;
        QVERIFY2(wm.start(false), qPrintable(wm.error()));
        TempHome home;
        QVERIFY(writeFile(home.prefsFile(), "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=False\n"
                                            "ColourIcon=True\nFilter=0\nIdx=-1\nPrint=0\n"));
        AppProcess first(home);
        first.process.setProcessEnvironment(wm.environment(home.environment()));
        QVERIFY(first.start());
        QVERIFY(waitFor([&] { return QFileInfo::exists(serverName(home)); }));

        AppProcess second(home);
        second.process.setProcessEnvironment(wm.environment(home.environment()));
        QVERIFY(second.start());
        QVERIFY(second.waitForExit());
        QCOMPARE(second.exitCode(), 0);

        QProcess tray;
        tray.setProcessEnvironment(wm.environment());
        tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                              QStringLiteral("right"), QStringLiteral("--widthtype"),
                                              QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("22")});
        QVERIFY(tray.waitForStarted());
        const auto shown = [&] {
            return !wm.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--name"), QStringLiteral("^Skeldrake$")})
                        .trimmed()
                        .isEmpty();
        };
        QVERIFY2(waitFor(shown, 15000), first.output().constData());
        QThread::msleep(500);  // start-up's last step has run
        QVERIFY(shown());
        QVERIFY(first.terminate());
        tray.kill();
        tray.waitForFinished();
    }

    void showBringsTheWindowBack_data();
    void showBringsTheWindowBack();
    void doubleClickLeavesTheMenuOpen();
};

namespace {

// The window's state as the window manager keeps it.
struct Seen {
    bool viewable = false;
    bool minimised = true;
    bool active = false;
    bool onTop = false;
    bool onCurrentDesktop = false;
    bool all() const { return viewable && !minimised && active && onTop && onCurrentDesktop; }
    QString describe() const
    {
        return QStringLiteral("viewable %1, minimised %2, active %3, on top %4, on the current workspace %5")
            .arg(viewable).arg(minimised).arg(active).arg(onTop).arg(onCurrentDesktop);
    }
};

quint64 idOf(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("0x[0-9a-fA-F]+|\\d+"));
    const QString n = number.match(text).captured();
    return n.toULongLong(nullptr, n.startsWith(QStringLiteral("0x")) ? 16 : 10);
}

Seen look(const WindowManager& wm, const QString& window)
{
    Seen seen;
    const quint64 id = idOf(window);
    seen.viewable = wm.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
                        .contains(QStringLiteral("Map State: IsViewable"));
    seen.minimised = wm.windowProperty(window, QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("HIDDEN"));
    seen.active = idOf(wm.rootProperty(QStringLiteral("_NET_ACTIVE_WINDOW"))) == id;
    // Bottom to top; only docks (the tray's panel) may be above it.
    const QStringList stacking = wm.rootProperty(QStringLiteral("_NET_CLIENT_LIST_STACKING")).split(QLatin1Char(','));
    qsizetype at = -1;
    for (qsizetype i = 0; i < stacking.size(); ++i) {
        if (idOf(stacking[i]) == id)
            at = i;
    }
    seen.onTop = at >= 0;
    for (qsizetype i = at + 1; at >= 0 && i < stacking.size(); ++i) {
        const QString above = QStringLiteral("0x%1").arg(idOf(stacking[i]), 0, 16);
        if (!wm.windowProperty(above, QStringLiteral("_NET_WM_WINDOW_TYPE")).contains(QStringLiteral("DOCK")))
            seen.onTop = false;
    }
    const QString desktop = wm.windowProperty(window, QStringLiteral("_NET_WM_DESKTOP"));
    seen.onCurrentDesktop = !desktop.isEmpty()
        && (desktop == QStringLiteral("4294967295") || desktop == wm.rootProperty(QStringLiteral("_NET_CURRENT_DESKTOP")));
    return seen;
}

// The tray icon's window on that display.
QString trayIcon(const WindowManager& wm)
{
    const QStringList lines =
        wm.run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}).split(QLatin1Char('\n'));
    // The icon is the small "Skeldrake" window inside the panel.
    bool inPanel = false;
    int panelIndent = 0;
    for (const QString& line : lines) {
        const int indent = static_cast<int>(line.size() - line.trimmed().size());
        if (line.contains(QStringLiteral("\"panel\": (\"panel\" \"trayer\")"))) {
            inPanel = true;
            panelIndent = indent;
            continue;
        }
        if (inPanel && indent <= panelIndent && line.contains(QLatin1String("0x")))
            inPanel = false;
        if (inPanel && line.contains(QStringLiteral("\"Skeldrake\": (")))
            return line.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    return {};
}

// Whether the tray menu is open: a popup is a child of the root window itself,
// not framed by the window manager.
bool trayMenuOpen(const WindowManager& wm)
{
    const QStringList lines =
        wm.run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (!line.contains(QStringLiteral("\"Skeldrake\": (\"Skeldrake\"")))
            continue;
        const QString id = line.trimmed().section(QLatin1Char(' '), 0, 0);
        if (wm.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains(QStringLiteral("IsViewable")))
            return true;
    }
    return false;
}

}  // namespace

void InstanceTest::showBringsTheWindowBack_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("fromTrayMenu");
    for (const char* state : {"hidden", "minimised", "behind", "other workspace"}) {
        QTest::addRow("%s, tray menu", state) << QString::fromLatin1(state) << true;
        QTest::addRow("%s, second launch", state) << QString::fromLatin1(state) << false;
    }
}

void InstanceTest::showBringsTheWindowBack()
{
    QFETCH(QString, state);
    QFETCH(bool, fromTrayMenu);

    WindowManager wm;
    QVERIFY2(wm.start(), qPrintable(wm.error()));
    TempHome home;
    AppProcess app(home);
    app.process.setProcessEnvironment(wm.environment(home.environment()));
    QVERIFY(app.start());
    const auto search = [&] {
        return wm.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), QStringLiteral("^Skeldrake$")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    QString window;
    QVERIFY2(waitFor([&] {
                 const QStringList found = search();
                 if (found.size() == 1 && look(wm, found.first()).all())
                     window = found.first();
                 return !window.isEmpty();
             }, 20000),
             app.output().constData());
    QVERIFY(waitFor([&] { return !trayIcon(wm).isEmpty(); }));

    QProcess cover;
    if (state == QLatin1String("hidden")) {
        // Typed through the server, as a user would. Sent to the window
        // instead, the releases go as synthetic events once it has lost the
        // focus: the server still holds Control and W down and repeats them
        // into the window whenever it comes back, hiding it again.
        QVERIFY(!wm.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+w")}).isNull());
        QVERIFY(waitFor([&] { return !look(wm, window).viewable; }));
    } else if (state == QLatin1String("minimised")) {
        wm.run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
        QVERIFY(waitFor([&] { return look(wm, window).minimised; }));
    } else if (state == QLatin1String("behind")) {
        cover.setProcessEnvironment(wm.environment());
        cover.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("1280x780+0+0"),
                                                 QStringLiteral("-name"), QStringLiteral("cover"), QStringLiteral("another program")});
        QVERIFY(cover.waitForStarted());
        QVERIFY(waitFor([&] {
            const Seen seen = look(wm, window);
            return !seen.active && !seen.onTop;
        }));
    } else {
        wm.run(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("2")});
        QVERIFY(waitFor([&] { return !look(wm, window).onCurrentDesktop; }));
    }
    QVERIFY2(!look(wm, window).all(), qPrintable(look(wm, window).describe()));

    if (fromTrayMenu) {
        // A click that comes while the icon is still being embedded is lost.
        bool open = false;
        for (int attempt = 0; attempt < 3 && !open; ++attempt) {
            wm.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), trayIcon(wm),
                                               QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")});
            open = waitFor([&] { return trayMenuOpen(wm); }, 3000);
        }
        QVERIFY(open);
        wm.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
    } else {
        AppProcess second(home);
        second.process.setProcessEnvironment(wm.environment(home.environment()));
        QVERIFY(second.start());
        QVERIFY(second.waitForExit());
        QCOMPARE(second.exitCode(), 0);
    }
    QVERIFY2(waitFor([&] { return look(wm, window).all(); }), qPrintable(look(wm, window).describe()));
    QCOMPARE(search().size(), 1);

    if (cover.state() != QProcess::NotRunning) {
        cover.kill();
        cover.waitForFinished();
    }
    QVERIFY(app.terminate());
    QCOMPARE(app.exitCode(), 0);
}

// A double click on the icon shows the menu, as a single click does: its
// second click does not close what the first opened.
void InstanceTest::doubleClickLeavesTheMenuOpen()
{
    WindowManager wm;
    QVERIFY2(wm.start(), qPrintable(wm.error()));
    TempHome home;
    QVERIFY(writeFile(home.prefsFile(), "X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=False\n"
                                        "ColourIcon=True\nFilter=0\nIdx=-1\nPrint=0\n"));
    AppProcess app(home);
    app.process.setProcessEnvironment(wm.environment(home.environment()));
    QVERIFY(app.start());
    QVERIFY(waitFor([&] { return !trayIcon(wm).isEmpty(); }, 20000));
    // Clicks that come while the icon is still being embedded are lost.
    bool open = false;
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
        wm.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), trayIcon(wm),
                                           QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("click"),
                                           QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                                           QStringLiteral("60"), QStringLiteral("1")});
        open = waitFor([&] { return trayMenuOpen(wm); }, 3000);
    }
    QVERIFY(open);
    // Still open once both clicks are through, and nothing chosen by them:
    // with the pointer off it, its second item, "Quit", is chosen from the
    // keyboard.
    wm.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("500")});
    wm.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                                       QStringLiteral("Return")});
    QVERIFY2(app.waitForExit(), "the program is still running");
    QCOMPARE(app.exitCode(), 0);
}

QTEST_GUILESS_MAIN(InstanceTest)
#include "tst_instance.moc"
