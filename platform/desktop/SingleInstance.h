#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace platform {

// One running copy of the program per user: the first run listens on a local
// socket, a later run asks it to come forward and ends. Copies that keep
// their files in different folders (another XDG_CONFIG_HOME or XDG_DATA_HOME)
// do not share files, and do not count as the same program.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path: in the user's runtime folder, else a private folder
    // under the temporary folder, named after the user id and the folders the
    // program writes in.
    static QString ServerName();

    // Every place the socket may be, in the order a run tries them: the
    // runtime folder, then the private folder under the temporary folder.
    static QStringList ServerNames();

    // True when this run is the only one: it listens from now on and runs
    // `comeForward` from the event loop each time a later run asks. False
    // when a running copy has taken the request; this run should then end
    // without touching anything. The start lock is held until this object
    // goes, so one copy runs even where no socket can be made.
    bool Claim(std::function<void()> comeForward);

private:
    static bool askRunningCopy(const QString& name);
    QLocalServer* server = nullptr;
    std::unique_ptr<QLockFile> lock;
    std::function<void()> onRequest;
};

}  // namespace platform
