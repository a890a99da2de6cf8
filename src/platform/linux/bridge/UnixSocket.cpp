#include "platform/linux/bridge/UnixSocket.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace pelorin {

UnixSocket::UnixSocket(UnixSocket &&other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{
}

UnixSocket &UnixSocket::operator=(UnixSocket &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UnixSocket::~UnixSocket()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int UnixSocket::listenOn(const QString &path, int backlog)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, native.constData(), native.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const mode_t previousMask = ::umask(0177);
    const bool bound =
        ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::umask(previousMask);
    if (!bound || ::listen(fd, backlog) != 0) {
        const int error = errno;
        if (bound)
            ::unlink(native.constData());
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool UnixSocket::waitFor(int fd, short events, QDeadlineTimer deadline)
{
    for (;;) {
        pollfd watched{fd, events, 0};
        // Poll in slices so that a forever deadline still fits in an int.
        const int slice = int(std::min<qint64>(
            deadline.remainingTime() < 0 ? 60'000 : deadline.remainingTime(), 60'000));
        const int ready = ::poll(&watched, 1, slice);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
    }
}

std::variant<UnixSocket, UnixSocket::ConnectError> UnixSocket::connectTo(const QString &path,
                                                                         QDeadlineTimer deadline)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address.sun_path))
        return ConnectError::other;
    std::memcpy(address.sun_path, native.constData(), native.size());

    // Non-blocking: a listener that stopped accepting would otherwise hold us once its backlog
    // is full.
    UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.isValid())
        return ConnectError::other;
    int result =
        ::connect(socket.fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    while (result != 0 && errno == EINTR)
        result =
            ::connect(socket.fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    if (result != 0) {
        switch (errno) {
        case ENOENT:
            return ConnectError::noSuchSocket;
        case ECONNREFUSED:
            return ConnectError::refused;
        case EAGAIN:
            return ConnectError::busy;
        case EINPROGRESS:
        case EALREADY: {
            if (!waitFor(socket.fd_, POLLOUT, deadline))
                return ConnectError::timedOut;
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(socket.fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                return error == ECONNREFUSED ? ConnectError::refused : ConnectError::other;
            break;
        }
        default:
            return ConnectError::other;
        }
    }
    if (socket.peerUid() != ::getuid())
        return ConnectError::wrongPeer;
    return socket;
}

std::optional<UnixSocket::Peer> UnixSocket::peer() const
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return Peer{credentials.uid, credentials.pid};
}

std::optional<uid_t> UnixSocket::peerUid() const
{
    const std::optional<Peer> other = peer();
    return other ? std::optional(other->uid) : std::nullopt;
}

bool UnixSocket::sendAll(QByteArrayView bytes, QDeadlineTimer deadline) const
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (deadline.hasExpired() || !waitFor(fd_, POLLOUT, deadline))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

void UnixSocket::sendNow(int fd, QByteArrayView bytes)
{
    while (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
           errno == EINTR) {
    }
}

std::variant<QJsonObject, UnixSocket::ReceiveError>
UnixSocket::receiveFrame(BridgeFrameReader &reader, std::chrono::milliseconds timeout) const
{
    const QDeadlineTimer deadline(timeout);
    std::vector<QJsonObject> frames;
    char buffer[64 * 1024];
    while (frames.empty()) {
        if (!waitFor(fd_, POLLIN, deadline))
            return ReceiveError::timedOut;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return ReceiveError::closed;
        frames = reader.feed(QByteArrayView(buffer, n));
        if (reader.failed())
            return ReceiveError::malformed;
    }
    return frames.front();
}

} // namespace pelorin
