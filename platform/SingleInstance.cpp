#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace platform {

namespace {

const QByteArray request = "show\n";
const QByteArray answer = "shown\n";

// The folder the base-directory rules name, without creating it: a second
// run must leave the user's files alone.
QString xdgFolder(const char* variable, const char* fallback)
{
    QString dir = qEnvironmentVariable(variable);
    if (dir.isEmpty() || QDir::isRelativePath(dir))
        dir = QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
    return QDir::cleanPath(dir);
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (server)
        server->close();  // also removes the socket file
}

QString SingleInstance::ServerName()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || QDir::isRelativePath(runtime) || !QFileInfo(runtime).isDir())
        runtime = QDir::tempPath();
    const QByteArray folders =
        (xdgFolder("XDG_CONFIG_HOME", ".config") + QLatin1Char('\n') + xdgFolder("XDG_DATA_HOME", ".local/share"))
            .toUtf8();
    const QString key =
        QString::fromLatin1(QCryptographicHash::hash(folders, QCryptographicHash::Sha256).toHex().left(16));
    return QDir::cleanPath(runtime) + QStringLiteral("/skeldrake-%1-%2").arg(::getuid()).arg(key);
}

bool SingleInstance::Claim(std::function<void()> comeForward)
{
    const QString name = ServerName();

    // Two starts at the same moment must not both find nobody and then take
    // the socket from each other. A lock left by a killed run counts as
    // stale as soon as its process is gone.
    QLockFile lock(name + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.tryLock(10000);

    if (askRunningCopy(name))
        return false;

    // Nobody answered: no copy runs, or a killed one left its socket behind.
    QLocalServer::removeServer(name);
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // Running without the socket beats not running at all.
        qWarning("Skeldrake: cannot listen on %s: %s", qPrintable(name), qPrintable(server->errorString()));
        return true;
    }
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
