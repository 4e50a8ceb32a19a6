#pragma once

#include "platform/storage/FolderItem.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

namespace platform {

// One running copy of the program per store. The start lock is a file that
// the caller places beside what two copies would share; the first run holds
// it for its whole life, listens on a local socket and writes the socket's
// path into the lock file. A later run finds the lock held, asks the socket
// named there to come forward, and ends. What the session's variables say
// (a runtime folder or none) changes where the socket goes, never whether
// two copies of one store run.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Where a run whose lock is `lockFile` tries to listen, in order: in the
    // user's runtime folder when only the user can enter it, then in
    // "skeldrake-<uid>" under the temporary folder. A path too long for a
    // socket is skipped when listening; when every name is taken by another
    // user's folder, a fresh private folder under the temporary folder serves.
    static QStringList ServerNames(const FolderItem& lockFile);
    // The first of those that can hold a socket.
    static QString ServerName(const FolderItem& lockFile);

    // True when this run is the only one of its store: it holds `lockFile`
    // from now on, listens, and runs `comeForward` from the event loop each
    // time a later run asks. False when a running copy holds the lock; this
    // run has asked it to come forward (or said that it does not answer) and
    // should end without touching anything. A lock that cannot be taken at
    // all (the folder cannot be made or is not the user's) lets the run go
    // on: the store's own checks then say what is wrong.
    bool Claim(const FolderItem& lockFile, std::function<void()> comeForward);

private:
    bool listen(const FolderItem& lockFile);
    QLocalServer* server = nullptr;
    int lockFd = -1;
    QString madeFolder;  // a private folder made for the socket, removed at the end
    std::function<void()> onRequest;
};

}  // namespace platform
