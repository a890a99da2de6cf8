/*
 * Lets one copy of the program per folder run and passes commands to it from later copies. claim()
 * takes a lock file, which decides who is the running copy, and then listens on a socket beside
 * it. A copy told runningElsewhere can call send(), which writes one command name and a newline.
 * The running copy takes the connection in acceptConnections(), reads the line in readCommand()
 * and emits commandReceived. Both ends check that the other runs as the same user.
 */
#include "platform/linux/SingleInstance.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

namespace {

// Limits both the sender's whole attempt and how long an accepted connection may stay open.
constexpr int connectMilliseconds = 2'000;
// The longest names, "activate" and "settings", need 9 bytes with their newline.
constexpr qint64 maxCommandBytes = 64;

// Makes the folder if needed and keeps it ours alone. False when it is not a real folder of this
// user (a link, or someone else's): then nothing in it can be trusted.
bool makePrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // The results of mkpath and mkdir are ignored: the folder may exist already, and the lstat
    // below judges whatever is there.
    QDir().mkpath(QFileInfo(path).path());
    ::mkdir(name.constData(), 0700);
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails S_ISDIR.
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return false;
    // Any group or other permission bit calls for a chmod: 0755 & 077 is 055, so the folder is set
    // to 0700.
    return (info.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0;
}

bool peerIsOurUser(qintptr descriptor)
{
    // The kernel supplies these credentials, not the peer. If they cannot be read, the peer counts
    // as a stranger.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

QString SingleInstance::commandName(Command command)
{
    switch (command) {
    case Command::activate:
        return QStringLiteral("activate");
    case Command::toggle:
        return QStringLiteral("toggle");
    case Command::show:
        return QStringLiteral("show");
    case Command::settings:
        return QStringLiteral("settings");
    }
    return {};
}

std::optional<SingleInstance::Command> SingleInstance::commandFromName(QStringView name)
{
    // A new Command must be added to this list too, or the receiver will ignore it as unknown.
    for (const Command command :
         {Command::activate, Command::toggle, Command::show, Command::settings}) {
        if (name == commandName(command))
            return command;
    }
    return std::nullopt;
}

QString SingleInstance::defaultFolder()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without a runtime folder, user 1000 gets /tmp/pelorin-runtime-1000/pelorin when the
    // temporary folder is /tmp. The user id keeps users apart in a shared folder.
    if (runtime.isEmpty())
        runtime =
            QDir::tempPath() + QStringLiteral("/pelorin-runtime-") + QString::number(::getuid());
    return runtime + QStringLiteral("/pelorin");
}

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , folder_(std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

QString SingleInstance::socketPath() const
{
    return folder_ + QStringLiteral("/instance.sock");
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!makePrivateFolder(folder_)) {
        error_ = QStringLiteral("%1 is not a private folder of this user").arg(folder_);
        return Claim::failed;
    }
    lock_ = std::make_unique<QLockFile>(folder_ + QStringLiteral("/instance.lock"));
    // A lock whose process is gone is stale however young it is: a crashed copy never blocks.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        // Only this error means that another copy holds the lock; the others mean that the lock
        // file could not be made.
        if (lock_->error() == QLockFile::LockFailedError)
            return Claim::runningElsewhere;
        error_ = QStringLiteral("cannot write the lock in %1").arg(folder_);
        return Claim::failed;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath()); // left by a copy that crashed; we hold the lock
    // The lock is already held, so a failure to listen is logged and the claim stands; error_
    // keeps the reason.
    if (!server_->listen(socketPath())) {
        error_ = server_->errorString();
        LOG_ERROR(Log::app(), QStringLiteral("cannot listen for other copies: %1").arg(error_));
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return Claim::claimed;
}

std::optional<qint64> SingleInstance::runningPid() const
{
    if (!lock_)
        return std::nullopt;
    qint64 pid = 0;
    QString host, application;
    // After a successful claim() the lock names this process, which is not another running copy.
    if (!lock_->getLockInfo(&pid, &host, &application) || pid == QCoreApplication::applicationPid())
        return std::nullopt;
    return pid;
}

bool SingleInstance::send(Command command)
{
    // The running copy may still be starting to listen: try until the deadline.
    const QDeadlineTimer deadline(connectMilliseconds);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(socketPath());
        // At least 1 ms, so a try that starts just as the time runs out still gets a short wait.
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired()) {
            error_ = socket.errorString();
            return false;
        }
        // With this pause, 2,000 ms allow about 40 tries when each is refused at once.
        QThread::msleep(50);
    }
    if (!peerIsOurUser(socket.socketDescriptor())) {
        error_ = QStringLiteral("the socket belongs to another user");
        return false;
    }
    // The newline is needed: readCommand() does nothing with a command until its line is complete.
    socket.write(commandName(command).toUtf8() + '\n');
    const bool written =
        socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())));
    socket.disconnectFromServer();
    if (!written)
        error_ = socket.errorString();
    return written;
}

void SingleInstance::acceptConnections()
{
    // Several connections may be waiting by the time the signal is handled, so take them until
    // none is left.
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        // Connected before the user check, so that the abort() below also gets the socket deleted.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsOurUser(socket->socketDescriptor())) {
            LOG_ERROR(Log::app(), QStringLiteral("refused a connection from another user"));
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readCommand(socket); });
        // A peer that says nothing is dropped.
        QTimer::singleShot(connectMilliseconds, socket, [socket] { socket->abort(); });
    }
}

void SingleInstance::readCommand(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        // A partial line waits for the next readyRead, but more than 64 bytes without a newline
        // end the connection.
        if (socket->bytesAvailable() > maxCommandBytes)
            socket->abort();
        return;
    }
    const QString line = QString::fromUtf8(socket->readLine(maxCommandBytes)).trimmed();
    socket->disconnectFromServer();
    const std::optional<Command> command = commandFromName(line);
    if (!command) {
        LOG_ERROR(Log::app(), QStringLiteral("ignored an unknown command from another copy"));
        return;
    }
    emit commandReceived(*command);
}

} // namespace pelorin
