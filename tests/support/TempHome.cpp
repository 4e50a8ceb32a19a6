#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace testsupport {

namespace {
const char* const variables[3] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
}

TempHome::TempHome()
{
    Q_ASSERT(dir.isValid());
    const QString values[3] = {home(), dataHome(), configHome()};
    for (int i = 0; i < 3; ++i) {
        had[i] = qEnvironmentVariableIsSet(variables[i]);
        saved[i] = qgetenv(variables[i]);
        qputenv(variables[i], values[i].toLocal8Bit());
    }
}

TempHome::~TempHome()
{
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            qputenv(variables[i], saved[i]);
        else
            qunsetenv(variables[i]);
    }
}

QString TempHome::prefsFile(const QString& executableName) const
{
    return configHome() + QStringLiteral("/Brackenfold/") + executableName + QStringLiteral(".prefs");
}

QProcessEnvironment TempHome::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    return env;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray content = file.readAll();
    if (content.isNull())
        content = QByteArray("");
    return content;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

int fileMode(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

bool setFileMode(const QString& path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

}  // namespace testsupport

#include "platform/TestSeams.h"

#include <QDirIterator>

namespace testsupport {

AppFolder::AppFolder()
{
    const QString source = QStringLiteral(SKELDRAKE_APP_DIR);
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = path() + from.mid(source.size());
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::copy(from, to);
    }
    platform::TestSeams::SetExecutablePath(executable());
}

AppFolder::~AppFolder()
{
    platform::TestSeams::SetExecutablePath({});
}

}  // namespace testsupport

#include <QCoreApplication>
#include <QTimer>

namespace testsupport {

void settleAfterQuit()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

}  // namespace testsupport
