#include "bridge/NativeHost.h"

#include "platform/linux/bridge/BridgeLocation.h"
#include "platform/linux/bridge/BridgeProtocol.h"
#include "platform/linux/bridge/UnixSocket.h"

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace pelorin {

namespace {

volatile std::sig_atomic_t terminationRequested = 0;

void requestTermination(int)
{
    terminationRequested = 1;
}

void warn(const QString &message)
{
    std::fprintf(stderr, "pelorin-bridge: %s\n", qUtf8Printable(message));
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
}

QByteArray encodedFailure(const QString &message)
{
    return *BridgeFrame::encode(failure(message), BridgeFrame::maximumAnswer);
}

// Bytes a client has sent that we have not read yet.
int waitingBytes(int fd)
{
    int bytes = 0;
    return ::ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : 0;
}

int openSpareDescriptor()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// The request id at the start of an answer. The browser writes an object's keys in sorted order,
// so "id" leads every answer the extension sends.
std::optional<qint64> leadingId(const QByteArray &head)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*\{\s*"id"\s*:\s*(\d{1,15})\D)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(head));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

} // namespace

NativeHost::NativeHost(int fromBrowser, int toBrowser, QString browserRawValue,
                       FlatpakSandbox sandbox)
    : fromBrowser_(fromBrowser)
    , browserPid_(::getppid())
    , sandbox_(std::move(sandbox))
    , toBrowser_(toBrowser)
    , browser_(std::move(browserRawValue))
{
}

NativeHost::~NativeHost()
{
    clients_.clear();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        BridgeLocation::removeOwnSocket(socketPath_);
    }
    if (spareFd_ >= 0)
        ::close(spareFd_);
    if (toBrowserFlags_ >= 0)
        ::fcntl(toBrowser_, F_SETFL, toBrowserFlags_);
}

bool NativeHost::listen()
{
    if (const auto problem = BridgeLocation::prepareDirectory()) {
        warn(*problem);
        return false;
    }
    socketPath_ = BridgeLocation::socketPath(browser_, ::getpid());
    // A socket of ours left by an earlier host with our pid.
    BridgeLocation::removeOwnSocket(socketPath_);
    listenFd_ = UnixSocket::listenOn(socketPath_, listenBacklog);
    if (listenFd_ < 0) {
        warn(QStringLiteral("cannot listen on %1: %2").arg(socketPath_, systemError()));
        return false;
    }
    spareFd_ = openSpareDescriptor();
    return true;
}

int NativeHost::run()
{
    std::signal(SIGPIPE, SIG_IGN);
    // The termination signals stay blocked except while the loop waits in ppoll, so one that
    // arrives between a check of the flag and the wait is delivered in the wait, not lost.
    sigset_t terminating;
    sigemptyset(&terminating);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&terminating, number);
    sigset_t waitMask;
    ::sigprocmask(SIG_BLOCK, &terminating, &waitMask);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigdelset(&waitMask, number);
    struct sigaction action {};
    action.sa_handler = requestTermination;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);

    if (!listen())
        return 1;
    toBrowserFlags_ = ::fcntl(toBrowser_, F_GETFL);
    if (toBrowserFlags_ >= 0)
        ::fcntl(toBrowser_, F_SETFL, toBrowserFlags_ | O_NONBLOCK);
    // Tells the extension that the host is up, so it knows to reconnect should the host go.
    if (!sendToBrowser(*BridgeFrame::encode({{QStringLiteral("type"), BridgeProtocol::hello}},
                                            BridgeFrame::maximumToBrowser),
                       0))
        return 0;
    return serve(waitMask);
}

int NativeHost::serve(const sigset_t &waitMask)
{
    std::vector<pollfd> watched;
    while (!terminationRequested) {
        trimIfIdle();
        const std::optional<Clock::time_point> nextDeadline = dropOverdueClients(Clock::now());
        watched.clear();
        watched.push_back({fromBrowser_, POLLIN, 0});
        watched.push_back({toBrowser_, short(toBrowserQueue_.isEmpty() ? 0 : POLLOUT), 0});
        // Without a spare descriptor an acceptable connection could not be taken: listening
        // pauses for a moment instead of spinning.
        const bool listening = spareFd_ >= 0 || (spareFd_ = openSpareDescriptor()) >= 0;
        watched.push_back({listenFd_, short(listening ? POLLIN : 0), 0});
        for (const auto &[fd, client] : clients_)
            watched.push_back({fd, short(POLLIN | (client->hasOutput() ? POLLOUT : 0)), 0});
        std::optional<std::chrono::nanoseconds> wait;
        if (!listening)
            wait = std::chrono::milliseconds(100);
        if (nextDeadline) {
            const auto untilDeadline =
                std::max<std::chrono::nanoseconds>(*nextDeadline - Clock::now(), {});
            wait = wait ? std::min(*wait, untilDeadline) : untilDeadline;
        }
        timespec pause{};
        if (wait) {
            pause.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(*wait).count();
            pause.tv_nsec = (*wait % std::chrono::seconds(1)).count();
        }
        if (::ppoll(watched.data(), watched.size(), wait ? &pause : nullptr, &waitMask) < 0) {
            if (errno == EINTR)
                continue;
            warn(QStringLiteral("poll failed: %1").arg(systemError()));
            return 1;
        }
        if (watched[0].revents != 0 && !readFromBrowser())
            return 0; // the browser closed the pipe: it is quitting or the extension went away
        // An error on stdout is reported whether or not we asked to write: the browser is gone.
        if ((watched[1].revents & (POLLERR | POLLHUP)) ||
            (watched[1].revents != 0 &&
             toBrowserQueue_.flush(toBrowser_) == OutputQueue::Flush::failed))
            return 0;
        if (watched[2].revents & POLLIN)
            acceptClient();
        const Clock::time_point now = Clock::now();
        for (std::size_t i = 3; i < watched.size(); ++i) {
            const int fd = watched[i].fd;
            const short events = watched[i].revents;
            if (events & POLLOUT) {
                const auto found = clients_.find(fd);
                if (found != clients_.end() && !found->second->flush(now))
                    dropClient(fd);
            }
            if (events & (POLLIN | POLLHUP | POLLERR))
                readFromClient(fd);
        }
    }
    return 0;
}

std::optional<NativeHost::Clock::time_point> NativeHost::dropOverdueClients(Clock::time_point now)
{
    std::optional<Clock::time_point> nearest;
    std::vector<int> overdue;
    for (const auto &[fd, client] : clients_) {
        const std::optional<Clock::time_point> due = client->deadline();
        if (!due)
            continue;
        if (*due <= now)
            overdue.push_back(fd);
        else
            nearest = nearest ? std::min(*nearest, *due) : *due;
    }
    for (const int fd : overdue) {
        // Said to a client that may be reading after all; one that is not loses nothing.
        const QString reason = clients_.at(fd)->overdue();
        UnixSocket::sendNow(fd, encodedFailure(reason));
        dropClient(fd);
    }
    return nearest;
}

// Every arena; only whole free pages go back. Idle means nothing large is held any more: no
// answer waits to be read, no frame is half-read or half-written.
void NativeHost::trimIfIdle()
{
    if (readSinceTrim_ < trimAfter || unreadAnswers_.bytes() > 0 || !toBrowserQueue_.isEmpty() ||
        browserReader_.pendingBytes() > 0)
        return;
    readSinceTrim_ = 0;
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

bool NativeHost::readFromBrowser()
{
    char buffer[64 * 1024];
    const ssize_t n = ::read(fromBrowser_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n <= 0)
        return false;
    readSinceTrim_ += n;
    for (QJsonObject &answer : browserReader_.feed(QByteArrayView(buffer, n)))
        handleAnswer(std::move(answer));
    for (const BridgeFrameReader::SkippedFrame &skipped : browserReader_.takeSkipped())
        handleSkippedAnswer(skipped);
    if (browserReader_.failed()) {
        warn(QStringLiteral("refusing the browser's stream: %1").arg(browserReader_.error()));
        return false;
    }
    return true;
}

void NativeHost::acceptClient()
{
    // Several per turn, so that a burst of connections does not fill the backlog; a bounded
    // number, so that clients already connected are served meanwhile.
    for (int taken = 0; taken < acceptsPerTurn; ++taken) {
        UnixSocket socket(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket.isValid()) {
            if (errno != EMFILE && errno != ENFILE)
                return; // EAGAIN: nobody else is waiting
            // Out of descriptors: one that a stalled client holds is taken back first...
            if (makeRoom(std::nullopt))
                continue;
            // ...and failing that the spare one takes the connection, which is told why and
            // closed, so the client learns at once and the backlog does not stay ready for
            // ever.
            if (spareFd_ < 0)
                return;
            ::close(spareFd_);
            const int turnedAway = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (turnedAway >= 0) {
                UnixSocket::sendNow(
                    turnedAway,
                    encodedFailure(QStringLiteral("the bridge is out of connections; try again")));
                ::close(turnedAway);
            }
            spareFd_ = openSpareDescriptor();
            if (refusedForDescriptors_++ % 100 == 0)
                warn(QStringLiteral("out of file descriptors: refused connection %1")
                         .arg(refusedForDescriptors_));
            return;
        }
        const std::optional<UnixSocket::Peer> peer = socket.peer();
        if (!peer || peer->uid != ::getuid()) {
            warn(QStringLiteral("refused a connection from another user"));
            continue;
        }
        if (connectionsByPeer_[peer->pid] >= connectionsPerPeer && !makeRoom(peer->pid)) {
            UnixSocket::sendNow(
                socket.fd(),
                encodedFailure(QStringLiteral("this program already has %1 connections waiting "
                                              "for the browser; try again once they are answered")
                                   .arg(connectionsPerPeer)));
            continue;
        }
        const int fd = socket.fd();
        clients_.emplace(fd, std::make_unique<ClientConnection>(std::move(socket), *peer,
                                                                unreadAnswers_, Clock::now()));
        ++connectionsByPeer_[peer->pid];
        ++connectionsAccepted_;
    }
}

// Oldest first. A connection that looks stalled may have its request waiting in the socket,
// unread as yet: what it has sent is read first, and it goes only if that is no request.
bool NativeHost::makeRoom(std::optional<pid_t> peerPid)
{
    std::vector<std::pair<Clock::time_point, int>> stalled;
    for (const auto &[fd, client] : clients_) {
        if (client->isStalled() && (!peerPid || client->peer().pid == *peerPid))
            stalled.emplace_back(client->stalledSince(), fd);
    }
    std::sort(stalled.begin(), stalled.end());
    for (const auto &[since, fd] : stalled) {
        if (waitingBytes(fd) > 0) {
            readFromClient(fd);
            const auto found = clients_.find(fd);
            if (found == clients_.end())
                return true; // it had hung up: its place is free
            if (!found->second->isStalled())
                continue;
        }
        UnixSocket::sendNow(fd, encodedFailure(QStringLiteral(
                                    "let go for a newer connection: no complete request in time")));
        dropClient(fd);
        return true;
    }
    return false;
}

void NativeHost::readFromClient(int fd)
{
    const auto found = clients_.find(fd);
    if (found == clients_.end())
        return;
    std::vector<QJsonObject> requests;
    switch (found->second->read(requests, Clock::now())) {
    case ClientConnection::Read::closed:
        dropClient(fd);
        return;
    case ClientConnection::Read::malformed:
        reply(fd, failure(found->second->readError()));
        dropClient(fd);
        return;
    case ClientConnection::Read::more:
        break;
    }
    for (const QJsonObject &request : requests) {
        if (!clients_.contains(fd))
            return; // dropped while answering an earlier request
        handleRequest(fd, request);
    }
}

// Only requests of known shape reach the browser, rebuilt from their checked fields.
void NativeHost::handleRequest(int fd, const QJsonObject &request)
{
    const QString type = request.value(QStringLiteral("type")).toString();
    const BridgeProtocol::Request *known = BridgeProtocol::find(type);
    if (!known) {
        reply(fd, failure(QStringLiteral("unknown request type")));
        return;
    }
    // The host answers one request itself: ping.
    if (known->answeredBy == BridgeProtocol::Answerer::host) {
        QJsonObject pong{{QStringLiteral("ok"), true},
                         {QStringLiteral("browser"), browser_},
                         {QStringLiteral("pid"), double(::getpid())},
                         {QStringLiteral("connectionsAccepted"), double(connectionsAccepted_)},
                         {QStringLiteral("requestsForwarded"), double(requestsForwarded_)}};
        addBrowserProcess(pong);
        reply(fd, pong);
        return;
    }
    QJsonObject forwarded{{QStringLiteral("type"), type}};
    for (const BridgeProtocol::Field field : BridgeProtocol::allFields) {
        if (!(known->fields & field))
            continue;
        const QLatin1StringView name = BridgeProtocol::fieldName(field);
        const QJsonValue value = request.value(name);
        if (field & BridgeProtocol::switchFields) {
            if (value.isUndefined())
                continue;
            if (!value.isBool()) {
                reply(fd, failure(QStringLiteral("%1 must be true or false").arg(name)));
                return;
            }
            forwarded.insert(name, value.toBool());
        } else if (field == BridgeProtocol::url) {
            const QString url = value.toString();
            if (url.isEmpty() || url.size() > BridgeProtocol::maximumURL) {
                reply(fd, failure(QStringLiteral("url must be a non-empty text")));
                return;
            }
            forwarded.insert(name, url);
        } else if (const auto number = BridgeFrame::wholeNumber(value)) {
            forwarded.insert(name, double(*number));
        } else {
            reply(fd, failure(QStringLiteral("%1 must be a whole number").arg(name)));
            return;
        }
    }

    ClientConnection &client = *clients_.at(fd);
    if (client.outstanding >= outstandingPerClient) {
        reply(fd, failure(QStringLiteral("%1 requests of this connection are already waiting "
                                         "for the browser; wait for their answers")
                              .arg(outstandingPerClient)));
        return;
    }
    const Clock::time_point now = Clock::now();
    if (type == BridgeProtocol::windows) {
        if (const std::optional<qint64> shared = pending_.sharedListing(now)) {
            pending_.join(*shared, fd);
            ++client.outstanding;
            return;
        }
    }
    if (pending_.size() >= pendingAtBrowser) {
        reply(fd, failure(QStringLiteral("the browser has %1 requests waiting; try again")
                              .arg(pendingAtBrowser)));
        return;
    }
    const qint64 id = nextRequestId_++;
    forwarded.insert(QStringLiteral("id"), double(id));
    std::optional<QByteArray> frame = BridgeFrame::encode(forwarded, BridgeFrame::maximumToBrowser);
    if (!frame) {
        reply(fd, failure(QStringLiteral("request too large for the browser")));
        return;
    }
    if (toBrowserQueue_.size() > browserBacklog) {
        reply(fd, failure(QStringLiteral("the browser is not reading requests")));
        return;
    }
    pending_.add(id, type, fd, now);
    ++client.outstanding;
    if (!sendToBrowser(std::move(*frame), id)) {
        pending_.erase(id);
        --client.outstanding;
        reply(fd, failure(QStringLiteral("the browser is gone")));
        return;
    }
    ++requestsForwarded_;
}

// Outside a sandbox, our parent's process number; inside one, the sandbox's application id
// alone, since our parent's number there names another process outside, or none.
void NativeHost::addBrowserProcess(QJsonObject &answer) const
{
    if (!sandbox_.inside)
        answer.insert(BridgeProtocol::browserPidField, double(browserPid_));
    else if (sandbox_.appID)
        answer.insert(BridgeProtocol::browserAppIdField, *sandbox_.appID);
}

bool NativeHost::sendToBrowser(QByteArray frame, qint64 id)
{
    toBrowserQueue_.append(std::move(frame), id);
    return toBrowserQueue_.flush(toBrowser_) != OutputQueue::Flush::failed;
}

void NativeHost::handleAnswer(QJsonObject answer)
{
    const auto id = BridgeFrame::wholeNumber(answer.value(QStringLiteral("id")));
    if (!id)
        return;
    const std::optional<PendingRequests::Request> request = pending_.take(*id);
    if (!request || request->waiting.empty())
        return; // its clients have gone
    // The extension cannot know the browser's process; the desktop needs it to raise the window.
    // Only the host says it.
    answer.remove(BridgeProtocol::browserPidField);
    answer.remove(BridgeProtocol::browserAppIdField);
    if (request->type == BridgeProtocol::activate &&
        answer.value(QStringLiteral("ok")) == QJsonValue(true))
        addBrowserProcess(answer);
    answer.remove(QStringLiteral("id"));
    // Encoded once: every client waiting for a shared listing is sent the same buffer.
    std::optional<QByteArray> frame = BridgeFrame::encode(answer, BridgeFrame::maximumAnswer);
    answerWaiting(*request, frame ? *frame : encodedFailure(QStringLiteral("answer too large")));
}

// An answer too large to take fails the request it answers; the stream goes on. Should its id
// not be readable, only a listing can have been that large: the oldest one waiting is failed.
void NativeHost::handleSkippedAnswer(const BridgeFrameReader::SkippedFrame &skipped)
{
    warn(QStringLiteral("refused an answer of %1 bytes from the browser").arg(skipped.size));
    std::optional<qint64> id = leadingId(skipped.head);
    if (!id)
        id = pending_.oldestListing();
    const std::optional<PendingRequests::Request> request = id ? pending_.take(*id) : std::nullopt;
    if (request) {
        answerWaiting(*request, encodedFailure(QStringLiteral("the browser's answer is too "
                                                              "large (%1 bytes)")
                                                   .arg(skipped.size)));
    }
}

void NativeHost::answerWaiting(const PendingRequests::Request &request, const QByteArray &frame)
{
    for (const int fd : request.waiting) {
        const auto found = clients_.find(fd);
        if (found == clients_.end())
            continue;
        --found->second->outstanding;
        deliver(fd, frame);
    }
}

void NativeHost::reply(int fd, const QJsonObject &answer)
{
    std::optional<QByteArray> frame = BridgeFrame::encode(answer, BridgeFrame::maximumAnswer);
    deliver(fd, frame ? *frame : encodedFailure(QStringLiteral("answer too large")));
}

void NativeHost::deliver(int fd, QByteArray frame)
{
    const auto found = clients_.find(fd);
    if (found == clients_.end())
        return;
    ClientConnection &client = *found->second;
    const bool fits = unreadAnswers_.bytes() == 0 || unreadAnswers_.holds(frame) ||
                      unreadAnswers_.bytes() + frame.size() <= unreadAnswerBytes;
    if (!fits) {
        // No room for more unread answers: a client with answers unread already is not reading
        // them, and goes; one that reads is told, in a frame small enough to always go.
        if (client.hasOutput()) {
            if (droppedForUnreadAnswers_++ % 100 == 0)
                warn(QStringLiteral("%1 bytes of answers are unread: dropped client %2 that does "
                                    "not read its own")
                         .arg(unreadAnswers_.bytes())
                         .arg(droppedForUnreadAnswers_));
            dropClient(fd);
            return;
        }
        frame = encodedFailure(QStringLiteral("the bridge is holding too many unread answers "
                                              "(%1 MB); try again")
                                   .arg(unreadAnswers_.bytes() / (1024 * 1024)));
    }
    if (!client.queue(std::move(frame), Clock::now())) {
        warn(QStringLiteral("dropped a client that has gone or does not read its answers"));
        dropClient(fd);
    }
}

// The client's waits are withdrawn; a request nobody waits for any more is not sent to the
// browser if it has not started on its way.
void NativeHost::dropClient(int fd)
{
    const auto found = clients_.find(fd);
    if (found == clients_.end())
        return;
    for (const qint64 id : pending_.withdraw(fd)) {
        if (toBrowserQueue_.withdraw(id))
            pending_.erase(id);
    }
    const pid_t peer = found->second->peer().pid;
    if (--connectionsByPeer_[peer] <= 0)
        connectionsByPeer_.erase(peer);
    clients_.erase(found);
}

} // namespace pelorin
