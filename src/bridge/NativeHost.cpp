#include "bridge/NativeHost.h"

#include "platform/linux/BridgeLocation.h"

#include <QFile>
#include <QJsonDocument>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
}

} // namespace

NativeHost::NativeHost(int fromBrowser, int toBrowser, QString browserRawValue)
    : fromBrowser_(fromBrowser)
    , toBrowser_(toBrowser)
    , browser_(std::move(browserRawValue))
{
}

NativeHost::~NativeHost()
{
    clients_.clear();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        QFile::remove(socketPath_);
    }
}

bool NativeHost::listen()
{
    if (const auto problem = BridgeLocation::prepareDirectory()) {
        warn(*problem);
        return false;
    }
    socketPath_ = BridgeLocation::socketPath(browser_, ::getpid());
    const QByteArray native = QFile::encodeName(socketPath_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address.sun_path)) {
        warn(QStringLiteral("socket path too long: %1").arg(socketPath_));
        return false;
    }
    std::memcpy(address.sun_path, native.constData(), native.size());
    ::unlink(native.constData());

    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The umask makes the socket 0600 from the moment it exists.
    const mode_t previousMask = ::umask(0177);
    const bool bound =
        ::bind(listenFd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::umask(previousMask);
    if (!bound || ::listen(listenFd_, 16) != 0) {
        warn(QStringLiteral("cannot listen on %1: %2")
                 .arg(socketPath_, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}

int NativeHost::run()
{
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = requestTermination;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);

    if (!listen())
        return 1;
    // Tells the extension that the host is up, so it knows to reconnect should the host go.
    if (!sendToBrowser(*BridgeFrame::encode({{QStringLiteral("type"), QStringLiteral("hello")}},
                                            BridgeFrame::maximumToBrowser)))
        return 0;

    while (!terminationRequested) {
        std::vector<pollfd> watched{{fromBrowser_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const auto &[fd, client] : clients_)
            watched.push_back({fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            warn(QStringLiteral("poll failed: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return 1;
        }
        if (watched[0].revents != 0 && !readFromBrowser())
            return 0; // the browser closed the pipe: it is quitting or the extension went away
        if (watched[1].revents & POLLIN)
            acceptClient();
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (watched[i].revents != 0)
                readFromClient(watched[i].fd);
        }
    }
    return 0;
}

bool NativeHost::readFromBrowser()
{
    char buffer[64 * 1024];
    const ssize_t n = ::read(fromBrowser_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
        return true;
    if (n <= 0)
        return false;
    for (QJsonObject &answer : browserReader_.feed(QByteArrayView(buffer, n)))
        handleAnswer(std::move(answer));
    if (browserReader_.failed()) {
        warn(QStringLiteral("refusing the browser's stream: %1").arg(browserReader_.error()));
        return false;
    }
    return true;
}

void NativeHost::acceptClient()
{
    UnixSocket socket(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (!socket.isValid())
        return;
    if (socket.peerUid() != ::getuid()) {
        warn(QStringLiteral("refused a connection from another user"));
        return;
    }
    const int fd = socket.fd();
    clients_.emplace(fd, Client{std::move(socket)});
}

void NativeHost::readFromClient(int fd)
{
    const auto found = clients_.find(fd);
    if (found == clients_.end())
        return;
    char buffer[16 * 1024];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR)
        return;
    if (n <= 0) {
        dropClient(fd);
        return;
    }
    Client &client = found->second;
    const std::vector<QJsonObject> requests = client.reader.feed(QByteArrayView(buffer, n));
    if (client.reader.failed()) {
        reply(fd, failure(client.reader.error()));
        dropClient(fd);
        return;
    }
    for (const QJsonObject &request : requests)
        handleRequest(fd, request);
}

// Only requests of known shape reach the browser, rebuilt from their checked fields.
void NativeHost::handleRequest(int fd, const QJsonObject &request)
{
    const QString type = request.value(QStringLiteral("type")).toString();
    QJsonObject forwarded{{QStringLiteral("type"), type}};
    if (type == u"ping") {
        reply(fd, {{QStringLiteral("ok"), true},
                   {QStringLiteral("browser"), browser_},
                   {QStringLiteral("pid"), double(::getpid())}});
        return;
    }
    const auto requireNumber = [&](const char *field) {
        const auto value = BridgeFrame::wholeNumber(request.value(QLatin1StringView(field)));
        if (value)
            forwarded.insert(QLatin1StringView(field), double(*value));
        else
            reply(
                fd,
                failure(QStringLiteral("%1 must be a whole number").arg(QLatin1StringView(field))));
        return value.has_value();
    };
    const auto requireURL = [&] {
        const QString url = request.value(QStringLiteral("url")).toString();
        if (url.isEmpty() || url.size() > 64 * 1024) {
            reply(fd, failure(QStringLiteral("url must be a non-empty text")));
            return false;
        }
        forwarded.insert(QStringLiteral("url"), url);
        return true;
    };
    bool valid = true;
    if (type == u"activateTab")
        valid = requireNumber("windowId") && requireNumber("tabId");
    else if (type == u"focusWindow")
        valid = requireNumber("windowId");
    else if (type == u"closeTab")
        valid = requireNumber("tabId");
    else if (type == u"openTab")
        valid = requireNumber("windowId") && requireURL();
    else if (type == u"openWindow")
        valid = requireURL();
    else if (type != u"windows") {
        reply(fd, failure(QStringLiteral("unknown request type")));
        return;
    }
    if (!valid)
        return;

    const qint64 id = nextRequestId_++;
    forwarded.insert(QStringLiteral("id"), double(id));
    const std::optional<QByteArray> frame =
        BridgeFrame::encode(forwarded, BridgeFrame::maximumToBrowser);
    if (!frame) {
        reply(fd, failure(QStringLiteral("request too large for the browser")));
        return;
    }
    pending_[id] = fd;
    if (!sendToBrowser(*frame)) {
        pending_.erase(id);
        reply(fd, failure(QStringLiteral("the browser is gone")));
    }
}

bool NativeHost::sendToBrowser(QByteArrayView frame)
{
    qsizetype written = 0;
    while (written < frame.size()) {
        const ssize_t n = ::write(toBrowser_, frame.data() + written, frame.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

void NativeHost::handleAnswer(QJsonObject answer)
{
    const auto id = BridgeFrame::wholeNumber(answer.value(QStringLiteral("id")));
    if (!id)
        return;
    const auto found = pending_.find(*id);
    if (found == pending_.end())
        return; // its client has gone
    const int fd = found->second;
    pending_.erase(found);
    answer.remove(QStringLiteral("id"));
    reply(fd, answer);
}

void NativeHost::reply(int fd, const QJsonObject &answer)
{
    const auto found = clients_.find(fd);
    if (found == clients_.end())
        return;
    const std::optional<QByteArray> frame = BridgeFrame::encode(answer, BridgeFrame::maximumAnswer);
    if (!frame || !found->second.socket.sendAll(*frame)) {
        if (!frame)
            found->second.socket.sendAll(*BridgeFrame::encode(
                failure(QStringLiteral("answer too large")), BridgeFrame::maximumAnswer));
        dropClient(fd);
    }
}

void NativeHost::dropClient(int fd)
{
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second == fd)
            it = pending_.erase(it);
        else
            ++it;
    }
    clients_.erase(fd);
}

} // namespace pelorin
