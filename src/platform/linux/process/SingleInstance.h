#pragma once

#include <QLockFile>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <memory>
#include <optional>

namespace pelorin {

// One running copy per user. The first copy holds a lock file in a private runtime folder
// ($XDG_RUNTIME_DIR/pelorin, 0700) and listens on a local socket beside it; a later copy finds
// the lock held, learns the running copy's pid from it and hands it a command. A copy that
// crashed leaves a stale lock, which the next one takes over. The listener serves only
// connections of its own user. Main thread only.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // What a later copy asks of the running one.
    enum class Command { activate, toggle, show, settings };
    Q_ENUM(Command)
    static QString commandName(Command command);
    static std::optional<Command> commandFromName(QStringView name);

    // The runtime folder of the current user; empty when none can be made private.
    static QString defaultFolder();

    explicit SingleInstance(QString folder = defaultFolder(), QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Claim { claimed, runningElsewhere, failed };
    // Takes the lock and starts listening, or finds another copy holding it.
    Claim claim();
    // The pid written in the lock by the copy holding it, when that is another copy.
    std::optional<qint64> runningPid() const;
    // Hands `command` to the running copy; false when it could not be reached in time. An
    // activation token (what a desktop's launcher gives the program it starts, so that the
    // window it shows may take the focus) goes with it for the running copy to use instead.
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

    void acceptConnections();
    void heard(const QByteArray &line);
    QString socketPath() const;

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> listening_;
    QString error_;
};

} // namespace pelorin
