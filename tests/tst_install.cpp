// Installing with ./dev install, then running the installed program.
#include "tests/support/AppProcess.h"
#include "tests/support/TempHome.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

class InstallTest : public QObject {
    Q_OBJECT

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

        // The installed program finds its resources through the link.
        TempHome home;
        AppProcess app(home, launcher);
        QVERIFY(app.start());
        QVERIFY(waitFor([] { return !Display::windowsTitled(QStringLiteral("Skeldrake")).isEmpty(); }, 20000));
        QVERIFY(QFileInfo::exists(home.databaseFile()));
        QVERIFY(QFileInfo::exists(home.prefsFile()));
        QVERIFY(Display::typeInto(Display::windowsTitled(QStringLiteral("Skeldrake")).first(), QStringLiteral("ctrl+q")));
        QVERIFY(app.waitForExit());
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
