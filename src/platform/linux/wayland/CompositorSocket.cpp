#include "platform/linux/wayland/CompositorSocket.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace pelorin::CompositorSocket {

std::variant<UnixSocket, CompositorRaiseResult> connect(const QString &path,
                                                        QDeadlineTimer deadline)
{
    std::variant<UnixSocket, UnixSocket::ConnectError> connected =
        UnixSocket::connectTo(path, deadline);
    if (auto *socket = std::get_if<UnixSocket>(&connected))
        return std::move(*socket);
    switch (std::get<UnixSocket::ConnectError>(connected)) {
    case UnixSocket::ConnectError::wrongPeer:
        return CompositorRaiseResult::wrongPeer;
    case UnixSocket::ConnectError::busy:
    case UnixSocket::ConnectError::timedOut:
        return CompositorRaiseResult::timedOut;
    case UnixSocket::ConnectError::noSuchSocket:
    case UnixSocket::ConnectError::refused:
    case UnixSocket::ConnectError::other:
        break;
    }
    return CompositorRaiseResult::noSocket;
}

Read readSome(const UnixSocket &socket, QByteArray &into, QDeadlineTimer deadline)
{
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (n > 0) {
            into.append(buffer, n);
            return Read::data;
        }
        if (n == 0)
            return Read::closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Read::failed;
        if (!UnixSocket::waitFor(socket.fd(), POLLIN, deadline))
            return Read::timedOut;
    }
}

} // namespace pelorin::CompositorSocket
