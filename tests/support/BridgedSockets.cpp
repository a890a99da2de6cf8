#include "support/BridgedSockets.h"

#include "platform/linux/bridge/BridgeFrame.h"

#include <QDeadlineTimer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pelorin::test {

namespace {

sockaddr_un addressOf(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(),
                std::min<std::size_t>(native.size(), sizeof address.sun_path - 1));
    return address;
}

} // namespace

std::optional<QJsonObject> exchange(const QString &socketPath, const QByteArray &bytes)
{
    auto connection = UnixSocket::connectTo(socketPath, QDeadlineTimer(10'000));
    if (!std::holds_alternative<UnixSocket>(connection))
        return std::nullopt;
    const UnixSocket &socket = std::get<UnixSocket>(connection);
    socket.sendAll(bytes, QDeadlineTimer(10'000));
    BridgeFrameReader reader(BridgeFrame::maximumAnswer);
    const auto answer = socket.receiveFrame(reader, std::chrono::seconds(10));
    if (const auto *object = std::get_if<QJsonObject>(&answer))
        return *object;
    return std::nullopt;
}

QJsonObject ping(const QString &socketPath)
{
    return exchange(socketPath, *BridgeFrame::encode({{"type", "ping"}}, 1024))
        .value_or(QJsonObject());
}

bool leaveDeadSocket(const QString &path)
{
    UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = addressOf(path);
    return ::bind(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

UnixSocket startConnecting(const QString &path)
{
    UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const sockaddr_un address = addressOf(path);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS)
        return UnixSocket();
    return socket;
}

qsizetype floodWithPings(const UnixSocket &socket, qsizetype limit)
{
    const QByteArray ping = *BridgeFrame::encode({{"type", "ping"}}, 1024);
    const QByteArray burst = ping.repeated(1000);
    qsizetype sent = 0;
    while (sent < limit) {
        // Whole pings go out back to back, however the sends split them.
        const qsizetype position = sent % burst.size();
        const ssize_t n = ::send(socket.fd(), burst.constData() + position, burst.size() - position,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd writable{socket.fd(), POLLOUT, 0};
            if (::poll(&writable, 1, 5'000) > 0)
                continue;
        }
        break; // the other side stopped taking them, or hung up
    }
    return sent;
}

Drained drain(const UnixSocket &socket, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    char buffer[64 * 1024];
    while (UnixSocket::waitFor(socket.fd(), POLLIN, deadline)) {
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return Drained::closed;
    }
    return Drained::timedOut;
}

} // namespace pelorin::test
