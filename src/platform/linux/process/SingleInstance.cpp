/*
 * Makes one copy of the program the owner of a private folder and lets later copies pass it a
 * command. claim() takes a lock file first and only then replaces and opens the socket, so the
 * socket of a live owner is never removed. A later copy gets runningElsewhere and calls send(),
 * which writes one line. In the owner, acceptConnections() hands each connection to a Caller,
 * which collects the line without blocking and gives it to heard(), where it is checked and
 * emitted as commandReceived.
 */
#include "platform/linux/process/SingleInstance.h"

#include <algorithm>

#include "core/Log.h"
#include "platform/linux/bridge/UnixSocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

namespace {

constexpr int connectMilliseconds = 2'000;
constexpr qint64 maxCommandBytes = 64;

// Makes the folder if needed and keeps it ours alone. False when it is not a real folder of this
// user (a link, or someone else's): then nothing in it can be trusted.
bool makePrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    QDir().mkpath(QFileInfo(path).path());
    ::mkdir(name.constData(), 0700);
    // The result of mkdir is ignored because the folder may already exist; what counts is what
    // lstat finds, and lstat does not follow a link at the final name.
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return false;
    // The mask picks out the group and other bits: 0755 & 077 leaves 055, so the mode is reset,
    // while 0700 leaves 0 and needs no change.
    return (info.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0;
}

} // namespace

// One connection from a later copy, heard on the main thread without waiting on it: it has a
// line of at most maxCommandBytes to say and connectMilliseconds to say it, then it is dropped.
class SingleInstance::Caller final : public QObject {
public:
    Caller(UnixSocket socket, SingleInstance &instance)
        : QObject(&instance)
        , socket_(std::move(socket))
        , readable_(socket_.fd(), QSocketNotifier::Read)
        , instance_(instance)
    {
        connect(&readable_, &QSocketNotifier::activated, this, &Caller::read);
        // This limits the whole conversation, not each read, so a peer that sends slowly is cut
        // off as well.
        QTimer::singleShot(connectMilliseconds, this, &Caller::hangUp);
    }

private:
    void read()
    {
        char buffer[maxCommandBytes + 1];
        const ssize_t n = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // Zero means the peer closed before finishing its line; the part received so far is
        // discarded.
        if (n <= 0)
            return hangUp();
        // A line may arrive in pieces, so they are gathered here until a newline shows up.
        received_.append(buffer, n);
        const qsizetype end = received_.indexOf('\n');
        if (end >= 0) {
            // The line is copied and the notifier switched off before the command is passed on, so
            // a receiver that runs an event loop cannot cause another read here. Anything after
            // the newline is ignored.
            const QByteArray line = received_.first(end);
            hangUp();
            instance_.heard(line);
        } else if (received_.size() > maxCommandBytes) {
            hangUp();
        }
    }
    void hangUp()
    {
        // Deletion waits for the event loop because read() is still running on this object when it
        // calls hangUp().
        readable_.setEnabled(false);
        deleteLater();
    }

    // Declared before readable_, which is built from its descriptor; members are destroyed in
    // reverse, so the notifier goes first.
    UnixSocket socket_;
    QSocketNotifier readable_;
    SingleInstance &instance_;
    QByteArray received_;
};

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
    // A new command must be added to this list as well as to commandName(), or it can be sent but
    // not recognised. Matching is exact and case-sensitive.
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
    // Without XDG_RUNTIME_DIR, user 1000 with /tmp as temporary folder gets
    // /tmp/pelorin-runtime-1000/pelorin; the user id keeps different users apart.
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
    // Only a copy that is listening removes the socket. lock_ is a member and outlives this body,
    // so the path is cleared before another copy can take the lock.
    if (listener_ < 0)
        return;
    listening_.reset();
    ::close(listener_);
    ::unlink(QFile::encodeName(socketPath()).constData());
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
    // A timeout of zero means one attempt without waiting. lock_ is kept even when it fails, since
    // runningPid() reads the holder from it.
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError)
            return Claim::runningElsewhere;
        error_ = QStringLiteral("cannot write the lock in %1").arg(folder_);
        return Claim::failed;
    }
    // A socket left by a copy that crashed; we hold the lock.
    ::unlink(QFile::encodeName(socketPath()).constData());
    listener_ = UnixSocket::listenOn(socketPath(), 8);
    if (listener_ < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        LOG_ERROR(Log::app(), QStringLiteral("cannot listen for other copies: %1").arg(error_));
        // Holding the lock is enough to be the single instance: this copy runs on, unable to hear
        // commands, with the reason in error_.
        return Claim::claimed;
    }
    listening_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    connect(listening_.get(), &QSocketNotifier::activated, this,
            &SingleInstance::acceptConnections);
    return Claim::claimed;
}

std::optional<qint64> SingleInstance::runningPid() const
{
    if (!lock_)
        return std::nullopt;
    qint64 pid = 0;
    QString host, application;
    // Our own pid means that this copy holds the lock, so there is no other one to report.
    if (!lock_->getLockInfo(&pid, &host, &application) || pid == QCoreApplication::applicationPid())
        return std::nullopt;
    return pid;
}

QString SingleInstance::activationTokenOfThisStart()
{
    for (const char *variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QString token = qEnvironmentVariable(variable);
        // The first variable that is not empty decides; if its token is malformed, the second is
        // not tried.
        if (!token.isEmpty())
            return isPlainToken(token) ? token : QString();
    }
    return {};
}

bool SingleInstance::isPlainToken(QStringView token)
{
    constexpr qsizetype longestToken = 512;
    if (token.isEmpty() || token.size() > longestToken)
        return false;
    // Only printable ASCII without the space passes, so a token can neither split into two words
    // nor end the line early.
    return std::all_of(token.begin(), token.end(),
                       [](QChar character) { return character > u' ' && character < u'\x7f'; });
}

bool SingleInstance::send(Command command, const QString &activationToken)
{
    QByteArray line = commandName(command).toUtf8();
    // An empty or malformed token is left out and the command still goes: "show" with token "abc"
    // is sent as "show abc", otherwise as "show".
    if (isPlainToken(activationToken))
        line += ' ' + activationToken.toLatin1();
    line += '\n';
    // The running copy may still be starting to listen: try until the deadline.
    const QDeadlineTimer deadline(connectMilliseconds);
    for (;;) {
        auto connection = UnixSocket::connectTo(socketPath(), deadline);
        if (const auto *socket = std::get_if<UnixSocket>(&connection)) {
            if (socket->sendAll(line, deadline))
                return true;
            error_ = QStringLiteral("the running copy did not take the command");
            return false;
        }
        const auto error = std::get<UnixSocket::ConnectError>(connection);
        if (error == UnixSocket::ConnectError::wrongPeer) {
            error_ = QStringLiteral("the socket belongs to another user");
            return false;
        }
        if (deadline.hasExpired()) {
            error_ = QStringLiteral("the running copy did not answer on %1").arg(socketPath());
            return false;
        }
        // Other connection errors are retried every 50 ms; a wrong peer or a failed send ends the
        // attempt at once.
        QThread::msleep(50);
    }
}

void SingleInstance::acceptConnections()
{
    // One wake-up may stand for several waiting connections, so accepting goes on until none is
    // left.
    for (;;) {
        UnixSocket socket(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket.isValid()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors, say: the caller stays queued, and listening again at
                // once would only spin.
                LOG_ERROR(Log::app(), QStringLiteral("cannot take a connection from another "
                                                     "copy: %1")
                                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
                listening_->setEnabled(false);
                // With the notifier as context, the pending call is dropped if the notifier is
                // destroyed within that second.
                QTimer::singleShot(1'000, listening_.get(),
                                   [this] { listening_->setEnabled(true); });
            }
            return;
        }
        if (socket.peerUid() != ::getuid()) {
            LOG_ERROR(Log::app(), QStringLiteral("refused a connection from another user"));
            continue;
        }
        // The Caller is a child of this object and deletes itself when it hangs up, so no pointer
        // is kept.
        new Caller(std::move(socket), *this);
    }
}

void SingleInstance::heard(const QByteArray &line)
{
    // "COMMAND" or "COMMAND TOKEN".
    const QStringList words = QString::fromUtf8(line).trimmed().split(u' ');
    const std::optional<Command> command = commandFromName(words.value(0));
    // Empty parts count as words: two spaces between command and token make three words, and the
    // line is ignored. Without a token, value(1) below yields an empty string.
    if (!command || words.size() > 2 || (words.size() == 2 && !isPlainToken(words[1]))) {
        LOG_ERROR(Log::app(), QStringLiteral("ignored an unknown command from another copy"));
        return;
    }
    emit commandReceived(*command, words.value(1));
}

} // namespace pelorin
