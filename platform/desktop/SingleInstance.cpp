#include "platform/desktop/SingleInstance.h"

#include "platform/storage/FolderItem.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <cstdio>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

const QByteArray request = "show\n";
const QByteArray answer = "shown\n";

// The folder the base-directory rules name, as bytes (a name that does not
// read as text is still its own folder), without creating it: a second run
// must leave the user's files alone.
QByteArray xdgFolder(const char* variable, const char* fallback)
{
    const QByteArray bytes = qgetenv(variable);
    if (!bytes.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        return (home.isEmpty() ? QFile::encodeName(QDir::homePath()) : home) + '/' + fallback;
    }
    const QString decoded = QFile::decodeName(bytes);
    return QFile::encodeName(decoded) == bytes ? QFile::encodeName(QDir::cleanPath(decoded)) : bytes;
}

// A folder only this user can enter: a real directory (not a link), owned by
// the user, closed to everyone else.
bool isPrivateFolder(const QString& folder)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// The shared temporary folder is open to every user, so the socket goes in a
// folder of the user's own there.
QString privateTempFolder()
{
    const QString temp = EnvironmentFolder("TMPDIR");
    const QString folder = QDir::cleanPath(temp.startsWith(QLatin1Char('/')) ? temp : QDir::tempPath()) +
                           QStringLiteral("/skeldrake-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return isPrivateFolder(folder) ? folder : QString();
}

QStringList candidateFolders()
{
    QStringList folders;
    const QString runtime = EnvironmentFolder("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && !QDir::isRelativePath(runtime) && isPrivateFolder(runtime))
        folders << QDir::cleanPath(runtime);
    const QString temp = privateTempFolder();
    if (!temp.isEmpty())
        folders << temp;
    return folders;
}

QString fileName()
{
    const QByteArray folders = xdgFolder("XDG_CONFIG_HOME", ".config") + '\n' + xdgFolder("XDG_DATA_HOME", ".local/share");
    const QString key =
        QString::fromLatin1(QCryptographicHash::hash(folders, QCryptographicHash::Sha256).toHex().left(16));
    return QStringLiteral("skeldrake-%1-%2").arg(::getuid()).arg(key);
}

bool fitsASocket(const QString& name)
{
    return QFile::encodeName(name).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (server)
        server->close();  // also removes the socket file
}

QStringList SingleInstance::ServerNames()
{
    QStringList names;
    const QString file = fileName();
    for (const QString& folder : candidateFolders())
        names << folder + QLatin1Char('/') + file;
    return names;
}

QString SingleInstance::ServerName()
{
    const QStringList names = ServerNames();
    for (const QString& name : names)
        if (fitsASocket(name))
            return name;
    return names.value(0);
}

bool SingleInstance::Claim(std::function<void()> comeForward)
{
    const QStringList names = ServerNames();

    // The start lock, held for the life of the process, is what keeps a second
    // copy out; the socket only carries the request to come forward. A lock
    // left by a killed run counts as stale as soon as its process is gone.
    bool running = false;
    for (const QString& name : names) {
        auto candidate = std::make_unique<QLockFile>(name + QStringLiteral(".lock"));
        candidate->setStaleLockTime(0);
        if (candidate->tryLock(0)) {
            lock = std::move(candidate);
            break;
        }
        if (candidate->error() == QLockFile::LockFailedError) {
            running = true;
            // A copy that is starting takes the lock before it listens; one
            // that has just ended leaves the lock to this run.
            QDeadlineTimer deadline(10000);
            while (!deadline.hasExpired()) {
                for (const QString& other : names)
                    if (fitsASocket(other) && askRunningCopy(other))
                        return false;
                if (candidate->tryLock(0)) {
                    lock = std::move(candidate);
                    running = false;
                    break;
                }
                QThread::msleep(100);
            }
            break;
        }
    }
    if (running) {
        std::fprintf(stderr, "Skeldrake: a copy is already running but does not answer.\n");
        return false;
    }
    if (!lock)
        qWarning("Skeldrake: cannot take the start lock; another copy may run beside this one");

    // No copy runs; a killed one may have left its socket behind.
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    bool listening = false;
    for (const QString& name : names) {
        if (!fitsASocket(name))
            continue;
        QLocalServer::removeServer(name);
        if (server->listen(name)) {
            listening = true;
            break;
        }
        qWarning("Skeldrake: cannot listen on %s: %s", qPrintable(name), qPrintable(server->errorString()));
    }
    if (!listening)
        return true;  // running without the socket beats not running at all
    onRequest = std::move(comeForward);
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

bool SingleInstance::askRunningCopy(const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(3000))
        return false;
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

}  // namespace platform
