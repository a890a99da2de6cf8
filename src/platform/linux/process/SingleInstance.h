#pragma once

#include "platform/linux/process/InstanceLock.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <utility>

class QFileSystemWatcher;

namespace pelorin {

// One running copy per user. The first copy locks a file in a private runtime folder
// ($XDG_RUNTIME_DIR/pelorin, 0700, the folder the bridge uses too) and listens on a local socket
// beside it; a later copy finds the lock held, learns the running copy's pid from it and hands it
// a command, which the running copy answers. The lock is the kernel's, so a copy that crashed
// holds nothing. The listener serves only connections of its own user, each with a moment to say
// its command and a few at a time, so that a program flooding the socket starves no later copy;
// it makes its lock and socket again when something (a cleaner of /tmp) removes them. Main thread
// only.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // What a later copy asks of the running one.
    enum class Command { activate, toggle, show, settings };
    Q_ENUM(Command)
    static QString commandName(Command command);
    static std::optional<Command> commandFromName(QStringView name);

    // How long a later copy waits for the running one to take its command, all tries included.
    static constexpr int sendMilliseconds = 2'000;
    // How long a connection has to say its command: a later copy says it at once.
    static constexpr int commandMilliseconds = 250;
    // Connections waiting for their command at the same time; one beyond is told at once to try
    // again. Sized far below the descriptors of a process (1,024 in a session).
    static constexpr int maxWaitingCallers = 16;

    // The runtime folder of the current user, as the bridge makes it.
    static QString defaultFolder();

    // `folder`: the default one, made as the bridge makes it, or another whose parent exists.
    explicit SingleInstance(QString folder = defaultFolder(), QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Claim { claimed, runningElsewhere, failed };
    // Takes the lock and starts listening, or finds another copy holding it.
    Claim claim();
    // The pid written in the lock by the copy holding it, when that is another copy.
    std::optional<qint64> runningPid() const;
    // Hands `command` to the running copy and waits for it to take it; false, with lastError()
    // saying why, when it could not be reached or did not answer in time (stopped, its socket
    // gone, its queue full). An activation token (what a desktop's launcher gives the program it
    // starts, so that the window it shows may take the focus) goes with it for the running copy to
    // use instead. A running copy of an older version answers nothing and hangs up once it read
    // the command: that counts as taken.
    bool send(Command command, const QString &activationToken = {});

    // The token the desktop started this process with: XDG_ACTIVATION_TOKEN on Wayland,
    // DESKTOP_STARTUP_ID on X11; empty when none, or when it is not a plain token.
    static QString activationTokenOfThisStart();
    // Whether `token` can go over the line: printable ASCII without spaces, not too long.
    static bool isPlainToken(QStringView token);

    QString folder() const { return folder_; }
    QString lastError() const { return error_; }

signals:
    // `activationToken`: empty when the other copy had none.
    void commandReceived(pelorin::SingleInstance::Command command, const QString &activationToken);

private:
    class Caller;
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileIdentity &) const = default;
    };

    std::optional<QString> prepareFolder() const;
    bool listen();
    void stopListening();
    // After a change in the folder: makes again what was taken away from it.
    void restoreFiles();
    void acceptConnections();
    void wait(Caller *caller);
    void finished(Caller *caller);
    // The command and token of a line; nothing (and a log line) when it is not one.
    static std::optional<std::pair<Command, QString>> parseCommand(const QByteArray &line);
    void carryOut(Command command, const QString &activationToken);
    QString socketPath() const;
    QString lockPath() const;

    QString folder_;
    InstanceLock lock_;
    int listener_ = -1;
    FileIdentity socketFile_;
    std::unique_ptr<QSocketNotifier> listening_;
    std::unique_ptr<QFileSystemWatcher> folderWatch_;
    std::deque<Caller *> waiting_;
    QString error_;
};

} // namespace pelorin
