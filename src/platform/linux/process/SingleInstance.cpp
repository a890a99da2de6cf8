#include "platform/linux/process/SingleInstance.h"

#include "core/Log.h"
#include "platform/linux/bridge/UnixSocket.h"
#include "platform/linux/desktop/RuntimeFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace pelorin {

namespace {

constexpr qsizetype longestToken = 512;
// "settings " and the longest token, with room to spare.
constexpr qsizetype maxCommandBytes = longestToken + 32;
// The running copy's answers, one line each.
constexpr QByteArrayView taken = "ok\n";
constexpr QByteArrayView busy = "busy\n";
constexpr QByteArrayView unknown = "unknown\n";
// Connections taken from the queue at one wake-up, so that a flood cannot hold the event loop.
constexpr int maxAcceptsPerWakeup = 256;
// A backlog that lets a later copy in while the running one works through a flood.
constexpr int backlog = 128;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes the folder if needed and keeps it ours alone. False when it is not a real folder of this
// user (a link, or someone else's): then nothing in it can be trusted.
bool makePrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    ::mkdir(name.constData(), 0700);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return false;
    return (info.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0;
}

} // namespace

// One connection from a later copy, heard on the main thread without waiting on it: it has a
// line of at most maxCommandBytes to say and commandMilliseconds to say it, and is answered.
// The line is usually there when the connection is taken, and then heard at once.
class SingleInstance::Caller final : public QObject {
public:
    Caller(UnixSocket socket, SingleInstance &instance)
        : QObject(&instance)
        , socket_(std::move(socket))
        , instance_(instance)
    {
    }

    bool isDone() const { return !socket_.isValid(); }

    // Reads what came; answers and hangs up once the line is complete.
    void read()
    {
        bool ended = false;
        while (!ended && received_.size() <= maxCommandBytes && !received_.contains('\n')) {
            char buffer[maxCommandBytes + 1];
            const ssize_t n = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
            if (n > 0)
                received_.append(buffer, n);
            else if (n == 0)
                ended = true;
            else if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            else if (errno != EINTR)
                return hangUp({});
        }
        const qsizetype end = received_.indexOf('\n');
        if (end >= 0 && !ended) {
            // Whether the caller still waits for its answer.
            char next = 0;
            ended = ::recv(socket_.fd(), &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
        }
        if (end >= 0 && ended) {
            // The caller gave up before it was answered (this copy was stopped, say) and told
            // its user so: carrying it out now would surprise them.
            LOG_INFO(Log::app(),
                     QStringLiteral("dropped a command its sender stopped waiting for"));
            return hangUp({});
        }
        if (end >= 0) {
            // Answered first: the later copy is done, whatever carrying it out takes.
            const auto command = parseCommand(received_.first(end));
            hangUp(command ? taken : unknown);
            if (command)
                instance_.carryOut(command->first, command->second);
            return;
        }
        if (ended || received_.size() > maxCommandBytes)
            return hangUp({});
    }

    // Tells the caller to try again: it took too long, or there was no room for it to wait.
    void pushOut() { hangUp(busy); }

    // Reads again when more comes, until the time to say the line is up.
    void waitForMore()
    {
        readable_ = new QSocketNotifier(socket_.fd(), QSocketNotifier::Read, this);
        connect(readable_, &QSocketNotifier::activated, this, &Caller::read);
        QTimer::singleShot(commandMilliseconds, this, [this] {
            if (!isDone())
                pushOut();
        });
    }

private:
    void hangUp(QByteArrayView answer)
    {
        if (isDone())
            return;
        if (!answer.isEmpty())
            (void)::send(socket_.fd(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // The descriptor goes now, not when the object does: a flood must not pile them up.
        if (readable_)
            readable_->setEnabled(false);
        socket_ = UnixSocket();
        instance_.finished(this);
        deleteLater();
    }

    UnixSocket socket_;
    QSocketNotifier *readable_ = nullptr; // a child, made once the caller waits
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
    return RuntimeFolder::path();
}

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , folder_(std::move(folder))
{
}

// The lock goes after the socket: until then no other copy could take over.
SingleInstance::~SingleInstance()
{
    stopListening();
}

QString SingleInstance::socketPath() const
{
    return folder_ + QStringLiteral("/instance.sock");
}

QString SingleInstance::lockPath() const
{
    return folder_ + QStringLiteral("/instance.lock");
}

std::optional<QString> SingleInstance::prepareFolder() const
{
    // The default folder is the bridge's parent too: made the one way both trust.
    if (folder_ == RuntimeFolder::path())
        return RuntimeFolder::prepare();
    if (!makePrivateFolder(folder_))
        return QStringLiteral("%1 is not a private folder of this user").arg(folder_);
    return std::nullopt;
}

SingleInstance::Claim SingleInstance::claim()
{
    if (const auto problem = prepareFolder()) {
        error_ = *problem;
        return Claim::failed;
    }
    switch (lock_.take(lockPath(), error_)) {
    case InstanceLock::Result::heldElsewhere:
        return Claim::runningElsewhere;
    case InstanceLock::Result::failed:
        return Claim::failed;
    case InstanceLock::Result::taken:
        break;
    }
    if (!listen()) {
        LOG_ERROR(Log::app(), QStringLiteral("cannot listen for other copies: %1").arg(error_));
        return Claim::claimed;
    }
    // A cleaner of the temporary folder may take the socket, or the whole folder, away.
    folderWatch_ = std::make_unique<QFileSystemWatcher>(QStringList{folder_});
    connect(folderWatch_.get(), &QFileSystemWatcher::directoryChanged, this,
            &SingleInstance::restoreFiles);
    return Claim::claimed;
}

bool SingleInstance::listen()
{
    stopListening();
    // A socket left by a copy that crashed, or made by none; we hold the lock.
    ::unlink(QFile::encodeName(socketPath()).constData());
    listener_ = UnixSocket::listenOn(socketPath(), backlog);
    if (listener_ < 0) {
        error_ = systemError();
        return false;
    }
    struct stat info {};
    if (::lstat(QFile::encodeName(socketPath()).constData(), &info) == 0)
        socketFile_ = {info.st_dev, info.st_ino};
    listening_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    connect(listening_.get(), &QSocketNotifier::activated, this,
            &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::stopListening()
{
    while (!waiting_.empty())
        waiting_.front()->pushOut();
    if (listener_ < 0)
        return;
    listening_.reset();
    ::close(listener_);
    listener_ = -1;
    struct stat info {};
    if (::lstat(QFile::encodeName(socketPath()).constData(), &info) == 0 &&
        FileIdentity{info.st_dev, info.st_ino} == socketFile_)
        ::unlink(QFile::encodeName(socketPath()).constData());
}

void SingleInstance::restoreFiles()
{
    if (!lock_.isHeld())
        return;
    const auto identityAt = [](const QString &path) -> std::optional<FileIdentity> {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        return FileIdentity{info.st_dev, info.st_ino};
    };
    const bool lockThere = lock_.isInPlace();
    const bool socketThere = listener_ >= 0 && identityAt(socketPath()) == socketFile_;
    if (!lockThere || !socketThere) {
        if (const auto problem = prepareFolder()) {
            LOG_ERROR(Log::app(),
                      QStringLiteral("cannot make %1 again: %2").arg(folder_, *problem));
            QTimer::singleShot(5'000, this, &SingleInstance::restoreFiles);
            return;
        }
        if (!lockThere && lock_.take(lockPath(), error_) != InstanceLock::Result::taken) {
            // Another copy started in the gap and holds the new lock: the socket is its now.
            LOG_ERROR(Log::app(), QStringLiteral("the lock in %1 was removed and another copy "
                                                 "took it; no longer listening for other copies")
                                      .arg(folder_));
            listening_.reset();
            ::close(listener_);
            listener_ = -1;
            folderWatch_.reset();
            return;
        }
        if (!listen()) {
            LOG_ERROR(Log::app(), QStringLiteral("cannot listen for other copies: %1").arg(error_));
            QTimer::singleShot(5'000, this, &SingleInstance::restoreFiles);
            return;
        }
        LOG_DEFAULT(Log::app(),
                    QStringLiteral("made the lock and socket in %1 again after they were removed")
                        .arg(folder_));
    }
    // A folder removed and made again is watched anew.
    if (!folderWatch_->directories().contains(folder_))
        folderWatch_->addPath(folder_);
}

std::optional<qint64> SingleInstance::runningPid() const
{
    if (lock_.isHeld())
        return std::nullopt;
    const std::optional<qint64> pid = InstanceLock::holderPid(lockPath());
    if (pid == QCoreApplication::applicationPid())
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
    if (token.isEmpty() || token.size() > longestToken)
        return false;
    return std::all_of(token.begin(), token.end(),
                       [](QChar character) { return character > u' ' && character < u'\x7f'; });
}

namespace {

// Connects to the running copy, waiting until `deadline` for room in its queue when a flood keeps
// it full: the kernel lets a waiting connection in as soon as the listener takes one, where a
// later try would mostly find the queue full again. Checks that the peer is of our own user.
std::variant<UnixSocket, UnixSocket::ConnectError> connectWaitingForRoom(const QString &path,
                                                                         QDeadlineTimer deadline)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address.sun_path))
        return UnixSocket::ConnectError::other;
    std::memcpy(address.sun_path, native.constData(), native.size());
    UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isValid())
        return UnixSocket::ConnectError::other;
    int result = -1;
    do {
        const qint64 remaining = std::max<qint64>(1, deadline.remainingTime());
        const timeval timeout{time_t(remaining / 1000), suseconds_t(remaining % 1000 * 1000)};
        ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        result =
            ::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } while (result != 0 && errno == EINTR && !deadline.hasExpired());
    if (result != 0) {
        switch (errno) {
        case ENOENT:
            return UnixSocket::ConnectError::noSuchSocket;
        case ECONNREFUSED:
            return UnixSocket::ConnectError::refused;
        case EAGAIN:
        case EINPROGRESS:
        case ETIMEDOUT:
            return UnixSocket::ConnectError::busy;
        default:
            return UnixSocket::ConnectError::other;
        }
    }
    // Every later wait is a poll with the deadline.
    ::fcntl(socket.fd(), F_SETFL, ::fcntl(socket.fd(), F_GETFL) | O_NONBLOCK);
    if (socket.peerUid() != ::getuid())
        return UnixSocket::ConnectError::wrongPeer;
    return socket;
}

enum class Answer { taken, closed, busy, unknown, none };

// The running copy's one-line answer, or its hang-up, before `deadline`.
Answer awaitAnswer(const UnixSocket &socket, QDeadlineTimer deadline)
{
    QByteArray received;
    for (;;) {
        if (const qsizetype end = received.indexOf('\n'); end >= 0) {
            const QByteArray line = received.first(end + 1);
            if (line == taken)
                return Answer::taken;
            return line == busy ? Answer::busy : Answer::unknown;
        }
        if (!UnixSocket::waitFor(socket.fd(), POLLIN, deadline))
            return Answer::none;
        char buffer[64];
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            received.append(buffer, n);
        else if (n == 0 || errno == ECONNRESET)
            return received.isEmpty() ? Answer::closed : Answer::unknown;
        else if (errno != EINTR && errno != EAGAIN)
            return Answer::none;
        if (received.size() > 64)
            return Answer::unknown;
    }
}

} // namespace

bool SingleInstance::send(Command command, const QString &activationToken)
{
    QByteArray line = commandName(command).toUtf8();
    if (isPlainToken(activationToken))
        line += ' ' + activationToken.toLatin1();
    line += '\n';
    const QString seconds = QString::number(sendMilliseconds / 1000);
    const QDeadlineTimer deadline(sendMilliseconds);
    // The running copy may still be starting to listen, or busy with a flood: tried again until
    // the deadline. A try the deadline cut short says less than the one before it.
    QString problem;
    const auto fail = [&](const QString &lastTry) {
        error_ =
            problem.isEmpty() ? lastTry : problem + QStringLiteral("; tried for %1 s").arg(seconds);
        return false;
    };
    for (;;) {
        auto connection = connectWaitingForRoom(socketPath(), deadline);
        if (const auto *socket = std::get_if<UnixSocket>(&connection)) {
            if (!socket->sendAll(line, deadline))
                problem = QStringLiteral("the running copy hung up before it took the command");
            else {
                switch (awaitAnswer(*socket, deadline)) {
                case Answer::taken:
                case Answer::closed:
                    return true;
                case Answer::busy:
                    problem = QStringLiteral("the running copy was too busy to take the command "
                                             "(another program keeps connecting to %1)")
                                  .arg(socketPath());
                    break;
                case Answer::unknown:
                    error_ = QStringLiteral("the running copy did not understand the command");
                    return false;
                case Answer::none:
                    return fail(QStringLiteral("the running copy did not answer within %1 s on "
                                               "%2 (it may be stopped or hung)")
                                    .arg(seconds, socketPath()));
                }
            }
        } else {
            switch (std::get<UnixSocket::ConnectError>(connection)) {
            case UnixSocket::ConnectError::wrongPeer:
                error_ = QStringLiteral("%1 belongs to another user").arg(socketPath());
                return false;
            case UnixSocket::ConnectError::noSuchSocket:
                problem = QStringLiteral("the running copy has no socket at %1 (removed?)")
                              .arg(socketPath());
                break;
            case UnixSocket::ConnectError::refused:
                problem = QStringLiteral("nothing listens on %1").arg(socketPath());
                break;
            case UnixSocket::ConnectError::busy:
                problem = QStringLiteral("the running copy takes no connections on %1 (its queue "
                                         "is full; it may be stopped or flooded)")
                              .arg(socketPath());
                break;
            case UnixSocket::ConnectError::timedOut:
                return fail(QStringLiteral("could not connect to %1 within %2 s")
                                .arg(socketPath(), seconds));
            case UnixSocket::ConnectError::other:
                problem = QStringLiteral("cannot connect to %1").arg(socketPath());
                break;
            }
        }
        if (deadline.hasExpired())
            return fail({});
        QThread::msleep(10);
    }
}

void SingleInstance::acceptConnections()
{
    for (int accepted = 0; accepted < maxAcceptsPerWakeup; ++accepted) {
        UnixSocket socket(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket.isValid()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors, say: the caller stays queued, and listening again at
                // once would only spin.
                LOG_ERROR(Log::app(), QStringLiteral("cannot take a connection from another "
                                                     "copy: %1")
                                          .arg(systemError()));
                listening_->setEnabled(false);
                QTimer::singleShot(1'000, listening_.get(),
                                   [this] { listening_->setEnabled(true); });
            }
            return;
        }
        if (socket.peerUid() != ::getuid()) {
            LOG_ERROR(Log::app(), QStringLiteral("refused a connection from another user"));
            continue;
        }
        // A later copy's line is there by now, so it is heard at once; a connection that says
        // nothing yet waits for it only while there is room, and is told to try again otherwise.
        auto *caller = new Caller(std::move(socket), *this);
        caller->read();
        if (caller->isDone())
            continue;
        if (int(waiting_.size()) >= maxWaitingCallers)
            caller->pushOut();
        else
            wait(caller);
    }
}

void SingleInstance::wait(Caller *caller)
{
    waiting_.push_back(caller);
    caller->waitForMore();
}

void SingleInstance::finished(Caller *caller)
{
    const auto found = std::find(waiting_.begin(), waiting_.end(), caller);
    if (found != waiting_.end())
        waiting_.erase(found);
}

std::optional<std::pair<SingleInstance::Command, QString>>
SingleInstance::parseCommand(const QByteArray &line)
{
    // "COMMAND" or "COMMAND TOKEN".
    const QStringList words = QString::fromUtf8(line).trimmed().split(u' ');
    const std::optional<Command> command = commandFromName(words.value(0));
    if (!command || words.size() > 2 || (words.size() == 2 && !isPlainToken(words[1]))) {
        LOG_ERROR(Log::app(), QStringLiteral("ignored an unknown command from another copy"));
        return std::nullopt;
    }
    return std::pair(*command, words.value(1));
}

void SingleInstance::carryOut(Command command, const QString &activationToken)
{
    LOG_DEFAULT(Log::app(), QStringLiteral("heard %1 from another copy").arg(commandName(command)));
    emit commandReceived(command, activationToken);
}

} // namespace pelorin
