#include "platform/desktop/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

const QByteArray request = "show\n";
const QByteArray answer = "shown\n";

// A folder only this user can enter: a real directory (not a link), owned by
// the user, closed to everyone else.
bool isPrivateFolder(const QString& folder)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString tempBase()
{
    const QString temp = EnvironmentFolder("TMPDIR");
    return QDir::cleanPath(temp.startsWith(QLatin1Char('/')) ? temp : QDir::tempPath());
}

// The shared temporary folder is open to every user, so the socket goes in a
// folder of the user's own there.
QString tempFolder()
{
    return tempBase() + QStringLiteral("/skeldrake-%1").arg(::getuid());
}

// The socket's name: one per store, the same for every run of it whatever
// path leads to its folder.
QString socketFile(const FolderItem& lockFile)
{
    const QByteArray folder = QFile::encodeName(lockFile.Parent().AbsolutePath());
    char resolved[PATH_MAX];
    const QByteArray real = ::realpath(folder.constData(), resolved) ? QByteArray(resolved) : folder;
    const QByteArray key = real + '/' + QFile::encodeName(lockFile.Name());
    return QStringLiteral("skeldrake-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

bool fitsASocket(const QString& name)
{
    return QFile::encodeName(name).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// What the lock file says: the running copy's socket, or nothing yet.
QString recordedSocket(int fd)
{
    char buffer[4096];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
        return {};
    const QByteArray content(buffer, n);
    const qsizetype end = content.indexOf('\n');
    return end > 0 ? QFile::decodeName(content.left(end)) : QString();
}

// Asks the copy listening at `name` to come forward. False when nothing of
// this user's listens there: another user's listener is never believed.
bool askRunningCopy(const QString& name)
{
    if (!name.startsWith(QLatin1Char('/')) || !fitsASocket(name))
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(3000))
        return false;
    ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0
        || peer.uid != ::getuid()) {
        socket.abort();
        return false;
    }
    // Connected: a copy runs. Its answer only says the window is up; a busy
    // copy serves the request once it is back in its event loop.
    socket.write(request);
    socket.waitForBytesWritten(3000);
    QByteArray reply;
    while (!reply.endsWith('\n') && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    socket.disconnectFromServer();
    return true;
}

// A socket that a killed copy of this user left in one of the user's own
// folders, with the folder when it was one made for it.
void removeStaleSocket(const QString& name)
{
    const QByteArray path = QFile::encodeName(name);
    const QString folder = QFileInfo(name).absolutePath();
    struct stat info {};
    if (name.isEmpty() || ::lstat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode)
        || info.st_uid != ::getuid() || !isPrivateFolder(folder))
        return;
    ::unlink(path.constData());
    if (QFileInfo(folder).fileName().startsWith(QStringLiteral("skeldrake-%1-").arg(::getuid())))
        ::rmdir(QFile::encodeName(folder).constData());
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (server)
        server->close();  // also removes the socket file
    if (lockFd >= 0) {
        // Nothing listens any more; the lock itself goes with the descriptor.
        [[maybe_unused]] const int emptied = ::ftruncate(lockFd, 0);
        ::close(lockFd);
    }
    if (!madeFolder.isEmpty())
        ::rmdir(QFile::encodeName(madeFolder).constData());
}

QStringList SingleInstance::ServerNames(const FolderItem& lockFile)
{
    const QString file = socketFile(lockFile);
    QStringList names;
    const QString runtime = EnvironmentFolder("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')) && isPrivateFolder(runtime))
        names << QDir::cleanPath(runtime) + QLatin1Char('/') + file;
    names << tempFolder() + QLatin1Char('/') + file;
    return names;
}

QString SingleInstance::ServerName(const FolderItem& lockFile)
{
    const QStringList names = ServerNames(lockFile);
    for (const QString& name : names)
        if (fitsASocket(name))
            return name;
    return names.value(0);
}

bool SingleInstance::Claim(const FolderItem& lockFile, std::function<void()> comeForward)
{
    onRequest = std::move(comeForward);
    const int fd = ::open(QFile::encodeName(lockFile.AbsolutePath()).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, PrivateFileMode);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        qWarning("Skeldrake: cannot take the start lock %s: %s", qPrintable(lockFile.AbsolutePath()),
                 fd < 0 ? std::strerror(errno) : "not the user's own file");
        if (fd >= 0)
            ::close(fd);
        return true;
    }
    if ((info.st_mode & 077) != 0)
        ::fchmod(fd, info.st_mode & 0700);

    // The lock goes with the process, however it ends: a killed copy leaves
    // no lock behind. A copy that is starting takes the lock before it
    // listens; one that is ending leaves the lock to this run.
    QDeadlineTimer deadline(10000);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            qWarning("Skeldrake: cannot take the start lock %s: %s", qPrintable(lockFile.AbsolutePath()),
                     std::strerror(errno));
            ::close(fd);
            return true;
        }
        if (askRunningCopy(recordedSocket(fd))) {
            ::close(fd);
            return false;
        }
        if (deadline.hasExpired()) {
            ::close(fd);
            std::fprintf(stderr, "Skeldrake: a copy is already running but does not answer.\n");
            return false;
        }
        QThread::msleep(100);
    }
    lockFd = fd;
    listen(lockFile);
    return true;
}

bool SingleInstance::listen(const FolderItem& lockFile)
{
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QString listening;
    const auto tryName = [&](const QString& name) {
        if (!fitsASocket(name))
            return false;
        // No copy runs; a killed one may have left its socket here.
        QLocalServer::removeServer(name);
        if (server->listen(name))
            return true;
        qWarning("Skeldrake: cannot listen on %s: %s", qPrintable(name), qPrintable(server->errorString()));
        return false;
    };
    for (const QString& name : ServerNames(lockFile)) {
        const QString folder = QFileInfo(name).absolutePath();
        if (folder == tempFolder())
            ::mkdir(QFile::encodeName(folder).constData(), PrivateFolderMode);
        // Another user may have made that folder first.
        if (isPrivateFolder(folder) && tryName(name)) {
            listening = name;
            break;
        }
    }
    if (listening.isEmpty()) {
        // Every usual place is taken: a folder of a new name cannot be.
        QByteArray pattern = QFile::encodeName(tempFolder()) + "-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            const QString folder = QFile::decodeName(pattern);
            if (isPrivateFolder(folder) && tryName(folder + QLatin1Char('/') + socketFile(lockFile))) {
                listening = folder + QLatin1Char('/') + socketFile(lockFile);
                madeFolder = folder;
            } else {
                ::rmdir(pattern.constData());
            }
        }
    }

    const QString previous = recordedSocket(lockFd);
    if (previous != listening)
        removeStaleSocket(previous);
    const QByteArray record = listening.isEmpty() ? QByteArray() : QFile::encodeName(listening) + '\n';
    if (::ftruncate(lockFd, 0) != 0 || ::pwrite(lockFd, record.constData(), record.size(), 0) != record.size())
        qWarning("Skeldrake: cannot note the socket in the start lock: %s", std::strerror(errno));
    if (listening.isEmpty())
        return false;  // running without the socket beats not running at all

    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->canReadLine())
                    return;
                const QByteArray line = peer->readLine(64);
                if (line != request) {
                    peer->disconnectFromServer();
                    return;
                }
                peer->write(answer);
                peer->flush();
                peer->disconnectFromServer();
                if (onRequest)
                    onRequest();
            });
        }
    });
    return true;
}

}  // namespace platform
