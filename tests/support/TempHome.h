#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A fresh, empty home for one test: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME
// point into a temporary folder for as long as this lives, so nothing a test
// does reaches the real user's files.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString home() const { return dir.path(); }
    QString dataHome() const { return dir.path() + QStringLiteral("/.local/share"); }
    QString configHome() const { return dir.path() + QStringLiteral("/.config"); }

    // The preferences file the program under test writes.
    QString prefsFile(const QString& executableName = QStringLiteral("Skeldrake")) const;
    QString databaseFile() const { return dataHome() + QStringLiteral("/Brackenfold/Skeldrake.db"); }

    // This process's environment with the temporary home, for child processes.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir dir;
    QByteArray saved[3];
    bool had[3] = {};
};

// Reads a whole file, or a null array when it cannot be read.
QByteArray readFile(const QString& path);
// Writes `content` to `path`, creating its folders. Returns success.
bool writeFile(const QString& path, const QByteArray& content);
// The permission bits of `path` itself (a link's own, not its target's), or
// -1 when there is nothing there.
int fileMode(const QString& path);
// Sets them; true on success.
bool setFileMode(const QString& path, int mode);

}  // namespace testsupport

namespace testsupport {

// A private copy of the built application folder, so a test can change its
// resources; in-process code sees it as the running program's folder.
class AppFolder {
public:
    AppFolder();
    ~AppFolder();
    QString path() const { return dir.path() + QStringLiteral("/Skeldrake.app"); }
    QString resources() const { return path() + QStringLiteral("/Resources"); }
    QString executable() const { return path() + QStringLiteral("/bin/Skeldrake"); }

private:
    QTemporaryDir dir;
};

}  // namespace testsupport

namespace testsupport {
// After a quit request made outside a running main loop, Qt refuses every new
// event loop until the main loop has run once; this runs it once.
void settleAfterQuit();
}
