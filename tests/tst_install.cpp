// Installing with ./dev install, running the installed program, and removing
// the install again with the line the README gives.
#include "tests/support/AppProcess.h"
#include "tests/support/GLibEntry.h"
#include "tests/support/TempHome.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

class InstallTest : public QObject {
    Q_OBJECT

    // Every file and link under `folder`, dangling links included.
    static QStringList filesUnder(const QString& folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (!info.isDir() || info.isSymLink())
                files << info.filePath();
        }
        files.sort();
        return files;
    }

private slots:
    void installedProgramRuns_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("under");
        // An absolute prefix, with a space the menu entry must quote.
        QTest::newRow("absolute") << QStringLiteral("%1/a prefix") << QStringLiteral("a prefix");
        // A relative one, from a folder of the caller's: it lands there.
        QTest::newRow("relative") << QStringLiteral("relp") << QStringLiteral("relp");
    }

    void installedProgramRuns()
    {
        QFETCH(QString, given);
        QFETCH(QString, under);
        QTemporaryDir dir;
        const QString prefix = dir.path() + QLatin1Char('/') + under;
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SKELDRAKE_BUILD_DIR"), QStringLiteral(SKELDRAKE_BUILD_DIR));
        install.setProcessEnvironment(env);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.setWorkingDirectory(dir.path());
        install.start(QStringLiteral(SKELDRAKE_SOURCE_DIR) + QStringLiteral("/dev"),
                      {QStringLiteral("install"), given.contains(QLatin1String("%1")) ? given.arg(dir.path()) : given});
        QVERIFY(install.waitForFinished(300000));
        QVERIFY2(install.exitCode() == 0, install.readAll().right(2000).constData());

        // The build folder's list of what the install put in place is complete.
        const QString manifest = QStringLiteral(SKELDRAKE_BUILD_DIR) + QStringLiteral("/install_manifest.txt");
        QStringList listed = QString::fromUtf8(readFile(manifest)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        listed.sort();
        QVERIFY(listed.contains(prefix + QStringLiteral("/bin/skeldrake")));
        QVERIFY(listed.contains(prefix + QStringLiteral("/share/applications/skeldrake.desktop")));
        QCOMPARE(filesUnder(prefix), listed);

        const QString launcher = prefix + QStringLiteral("/bin/skeldrake");
        QVERIFY(QFileInfo(launcher).isSymLink());
        QVERIFY(QFileInfo::exists(prefix + QStringLiteral("/lib/skeldrake/Skeldrake.app/Resources/Default")));
        QVERIFY(QFileInfo::exists(prefix + QStringLiteral("/share/icons/hicolor/48x48/apps/skeldrake.png")));
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"),
                       {prefix + QStringLiteral("/share/applications/skeldrake.desktop")});
        QVERIFY(validate.waitForFinished());
        QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
        const QByteArray entry = readFile(prefix + QStringLiteral("/share/applications/skeldrake.desktop"));
        QVERIFY2(entry.contains("\nExec=\"" + launcher.toUtf8() + "\"\n"), entry.constData());

        // The installed program finds its resources through the link. It was
        // set to start at login from a build folder since removed: the entry
        // now starts the installed program.
        TempHome home;
        const QString login = home.configHome() + QStringLiteral("/autostart/skeldrake.desktop");
        QVERIFY(writeFile(login, "[Desktop Entry]\nType=Application\nName=Skeldrake\nExec=\"" + dir.path().toUtf8()
                                     + "/gone build/Skeldrake.app/bin/Skeldrake\"\nX-GNOME-Autostart-enabled=true\n"));
        AppProcess app(home, launcher);
        QVERIFY(app.start());
        QVERIFY(waitFor([] { return !Display::windowsTitled(QStringLiteral("Skeldrake")).isEmpty(); }, 20000));
        QVERIFY(QFileInfo::exists(home.databaseFile()));
        QVERIFY(QFileInfo::exists(home.prefsFile()));
        QCOMPARE(glibExec(login), QStringList{prefix + QStringLiteral("/lib/skeldrake/Skeldrake.app/bin/Skeldrake")});
        QVERIFY(readFile(login).contains("\nX-GNOME-Autostart-enabled=true\n"));
        QVERIFY(Display::typeInto(Display::windowsTitled(QStringLiteral("Skeldrake")).first(), QStringLiteral("ctrl+q")));
        QVERIFY(app.waitForExit());
        QCOMPARE(app.exitCode(), 0);

        // Removing what the list names leaves no file of ours (empty folders
        // stay). This is the README's line.
        QProcess uninstall;
        uninstall.setProcessChannelMode(QProcess::MergedChannels);
        uninstall.start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("xargs -d '\\n' rm -f -- < \"$1\""), QStringLiteral("sh"),
                         manifest});
        QVERIFY(uninstall.waitForFinished(30000));
        QVERIFY2(uninstall.exitCode() == 0, uninstall.readAll().constData());
        QCOMPARE(filesUnder(prefix), QStringList());
    }
};

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
