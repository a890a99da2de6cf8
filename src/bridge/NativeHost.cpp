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
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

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
    listenFd_ = UnixSocket::listenOn(socketPath_, 16);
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
                                            BridgeFrame::maximumToBrowser)))
        return 0;
    return serve(waitMask);
}

int NativeHost::serve(const sigset_t &waitMask)
{
    std::vector<pollfd> watched;
    while (!terminationRequested) {
        watched.clear();
        watched.push_back({fromBrowser_, POLLIN, 0});
        watched.push_back({toBrowser_, short(toBrowserQueue_.isEmpty() ? 0 : POLLOUT), 0});
        // Without a spare descriptor an acceptable connection could not be taken: listening
        // pauses for a moment instead of spinning.
        const bool listening = spareFd_ >= 0 || (spareFd_ = openSpareDescriptor()) >= 0;
        watched.push_back({listenFd_, short(listening ? POLLIN : 0), 0});
        for (const auto &[fd, client] : clients_)
            watched.push_back({fd, short(POLLIN | (client.hasOutput() ? POLLOUT : 0)), 0});
        const timespec pause{0, 100'000'000};
        if (::ppoll(watched.data(), watched.size(), listening ? nullptr : &pause, &waitMask) < 0) {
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
        for (std::size_t i = 3; i < watched.size(); ++i) {
            const int fd = watched[i].fd;
            const short events = watched[i].revents;
            if (events & POLLOUT) {
                const auto found = clients_.find(fd);
                if (found != clients_.end() && !found->second.flush())
                    dropClient(fd);
            }
            if (events & (POLLIN | POLLHUP | POLLERR))
                readFromClient(fd);
        }
    }
    return 0;
}

bool NativeHost::readFromBrowser()
{
    char buffer[64 * 1024];
    const ssize_t n = ::read(fromBrowser_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n <= 0)
        return false;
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
    UnixSocket socket(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!socket.isValid()) {
        if ((errno == EMFILE || errno == ENFILE) && spareFd_ >= 0) {
            // Out of descriptors: the spare one takes the connection, which is closed at once,
            // so the client learns at once and the backlog does not stay ready for ever.
            ::close(spareFd_);
            const int taken = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (taken >= 0)
                ::close(taken);
            spareFd_ = openSpareDescriptor();
            if (refusedForDescriptors_++ % 100 == 0)
                warn(QStringLiteral("out of file descriptors: refused connection %1")
                         .arg(refusedForDescriptors_));
        }
        return;
    }
    if (socket.peerUid() != ::getuid()) {
        warn(QStringLiteral("refused a connection from another user"));
        return;
    }
    const int fd = socket.fd();
    clients_.emplace(fd, ClientConnection(std::move(socket)));
    ++connectionsAccepted_;
}

void NativeHost::readFromClient(int fd)
{
    const auto found = clients_.find(fd);
    if (found == clients_.end())
        return;
    std::vector<QJsonObject> requests;
    switch (found->second.read(requests)) {
    case ClientConnection::Read::closed:
        dropClient(fd);
        return;
    case ClientConnection::Read::malformed:
        reply(fd, failure(found->second.readError()));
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
        if (field == BridgeProtocol::url) {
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
    pending_[id] = {fd, type};
    if (!sendToBrowser(std::move(*frame))) {
        pending_.erase(id);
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

bool NativeHost::sendToBrowser(QByteArray frame)
{
    toBrowserQueue_.append(std::move(frame));
    return toBrowserQueue_.flush(toBrowser_) != OutputQueue::Flush::failed;
}

void NativeHost::handleAnswer(QJsonObject answer)
{
    const auto id = BridgeFrame::wholeNumber(answer.value(QStringLiteral("id")));
    if (!id)
        return;
    const auto found = pending_.find(*id);
    if (found == pending_.end())
        return; // its client has gone
    const int fd = found->second.clientFd;
    // The extension cannot know the browser's process; the desktop needs it to raise the window.
    // Only the host says it.
    answer.remove(BridgeProtocol::browserPidField);
    answer.remove(BridgeProtocol::browserAppIdField);
    if (found->second.type == BridgeProtocol::activate &&
        answer.value(QStringLiteral("ok")) == QJsonValue(true))
        addBrowserProcess(answer);
    pending_.erase(found);
    answer.remove(QStringLiteral("id"));
    reply(fd, answer);
}

// An answer too large to take fails the request it answers; the stream goes on. Should its id
// not be readable, only a listing can have been that large: the oldest one waiting is failed.
void NativeHost::handleSkippedAnswer(const BridgeFrameReader::SkippedFrame &skipped)
{
    warn(QStringLiteral("refused an answer of %1 bytes from the browser").arg(skipped.size));
    auto found = pending_.end();
    if (const auto id = leadingId(skipped.head))
        found = pending_.find(*id);
    if (found == pending_.end()) {
        found = std::find_if(pending_.begin(), pending_.end(), [](const auto &entry) {
            return entry.second.type == BridgeProtocol::windows;
        });
    }
    if (found == pending_.end())
        return;
    const int fd = found->second.clientFd;
    pending_.erase(found);
    reply(
        fd,
        failure(QStringLiteral("the browser's answer is too large (%1 bytes)").arg(skipped.size)));
}

void NativeHost::reply(int fd, const QJsonObject &answer)
{
    const auto found = clients_.find(fd);
    if (found == clients_.end())
        return;
    std::optional<QByteArray> frame = BridgeFrame::encode(answer, BridgeFrame::maximumAnswer);
    if (!frame)
        frame = BridgeFrame::encode(failure(QStringLiteral("answer too large")),
                                    BridgeFrame::maximumAnswer);
    if (!found->second.queue(std::move(*frame))) {
        warn(QStringLiteral("dropped a client that has gone or does not read its answers"));
        dropClient(fd);
    }
}

void NativeHost::dropClient(int fd)
{
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.clientFd == fd)
            it = pending_.erase(it);
        else
            ++it;
    }
    clients_.erase(fd);
}

} // namespace pelorin
