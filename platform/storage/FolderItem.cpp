/*
 * Wraps one cleaned absolute path and runs POSIX calls on it, keeping errno in lastError after
 * creating, deleting or moving. A null item (empty path) answers false to every query and fails
 * every change, with ENOENT where an error is recorded. EnvironmentFolder reads a variable's raw
 * bytes; when they do not survive decoding and re-encoding, it returns a /proc/self/fd path to an
 * open directory handle, cached per value. The XDG helpers build on it, falling back to folders
 * under the home folder and creating missing ones owner-only.
 */
#include "platform/storage/FolderItem.h"

#include "platform/widgets/Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// An empty argument stays empty, so the item is null; otherwise a relative path resolves against
// the current folder and "." and ".." are removed, e.g. "a/../b" from /home/u becomes "/home/u/b".
FolderItem::FolderItem(const QString& p)
    : path(p.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(p).absoluteFilePath()))
{
}

QString FolderItem::Name() const
{
    return QFileInfo(path).fileName();
}

FolderItem FolderItem::Parent() const
{
    // The root folder has no parent, so climbing with Parent ends in a null item instead of
    // stopping at "/".
    if (IsNull() || path == QStringLiteral("/"))
        return {};
    return FolderItem(QFileInfo(path).absolutePath());
}

FolderItem FolderItem::Child(const QString& name) const
{
    // A child is one level down: names that would climb or descend elsewhere
    // have no child.
    if (IsNull() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return {};
    return FolderItem(path + QLatin1Char('/') + name);
}

bool FolderItem::Exists() const
{
    return !IsNull() && QFileInfo::exists(path);
}

bool FolderItem::IsFolder() const
{
    return !IsNull() && QFileInfo(path).isDir();
}

bool FolderItem::CreateAsFolder()
{
    if (IsNull()) {
        lastError = ENOENT;
        return false;
    }
    lastError = ::mkdir(QFile::encodeName(path).constData(), PrivateFolderMode) == 0 ? 0 : errno;
    return lastError == 0;
}

bool FolderItem::MakePrivate() const
{
    if (IsNull())
        return false;
    const QByteArray name = QFile::encodeName(path);
    // Opened without following a link, so the mode changed is the one looked
    // at, even if the name is swapped meanwhile.
    const int fd = ::open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool closed = false;
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))) {
        // Nothing changes when group and others already have no bits; otherwise only the owner and
        // special bits are kept, e.g. 0755 becomes 0700 and 04755 becomes 04700.
        closed = (info.st_mode & 077) == 0;
        // fchmod does not take an O_PATH handle; its /proc link does.
        if (!closed)
            closed = ::chmod(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), info.st_mode & 07700) == 0;
    }
    ::close(fd);
    return closed;
}

bool FolderItem::Delete()
{
    if (IsNull()) {
        lastError = ENOENT;
        return false;
    }
    lastError = ::remove(QFile::encodeName(path).constData()) == 0 ? 0 : errno;
    return lastError == 0;
}

bool FolderItem::MoveTo(const FolderItem& target)
{
    if (IsNull() || target.IsNull()) {
        lastError = ENOENT;
        return false;
    }
    lastError = ::rename(QFile::encodeName(path).constData(),
                         QFile::encodeName(target.path).constData()) == 0
        ? 0
        : errno;
    return lastError == 0;
}

QString EnvironmentFolder(const char* variable, bool create)
{
    const QByteArray bytes = qgetenv(variable);
    const QString decoded = QFile::decodeName(bytes);
    // A value that survives decodeName then encodeName is returned as it is, as is any value not
    // starting with "/", so an unset variable gives an empty string.
    if (QFile::encodeName(decoded) == bytes || !bytes.startsWith('/'))
        return decoded;
    // The handle stays open for the life of the process, one per name.
    static QHash<QByteArray, QString> opened;
    if (const auto found = opened.constFind(bytes); found != opened.constEnd())
        return *found;
    if (create) {
        // For "/a/b/c" this makes "/a" then "/a/b", each with 0777 trimmed by the umask, ignoring
        // errors such as EEXIST; only the last folder gets PrivateFolderMode.
        for (qsizetype slash = bytes.indexOf('/', 1); slash > 0; slash = bytes.indexOf('/', slash + 1))
            ::mkdir(bytes.left(slash).constData(), 0777);
        ::mkdir(bytes.constData(), PrivateFolderMode);
    }
    const int fd = ::open(bytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Nothing is cached on failure, so a later call tries to open the folder again.
    if (fd < 0)
        return decoded;
    const QString handle = QStringLiteral("/proc/self/fd/%1").arg(fd);
    opened.insert(bytes, handle);
    return handle;
}

namespace {

FolderItem xdgFolder(const char* variable, const QString& fallback)
{
    QString dir = EnvironmentFolder(variable, true);
    // The base-directory rules ignore relative paths.
    if (dir.isEmpty() || QDir::isRelativePath(dir)) {
        const QString home = EnvironmentFolder("HOME");
        dir = (home.isEmpty() ? QDir::homePath() : home) + QLatin1Char('/') + fallback;
    }
    // An existing folder keeps its permissions; when mkpath creates one, only the last folder is
    // set owner-only, not the parents it made.
    if (!QFileInfo::exists(dir) && QDir().mkpath(dir))
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return FolderItem(dir);
}

}  // namespace

FolderItem ApplicationDataFolder()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

FolderItem PreferencesFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

FolderItem ExecutableFile()
{
    return FolderItem(ExecutablePath());
}

FolderItem FolderHoldingApplication()
{
    // From .../App/bin/exe, the parents are bin, then App, then the folder holding App.
    return ExecutableFile().Parent().Parent().Parent();
}

}  // namespace platform
