/*
 * Wraps a Unix stream socket in an object that closes it. connectTo() hands out a socket only
 * after the peer's user id has matched ours; then sendAll() writes a whole buffer, and
 * receiveFrame() collects bytes in the caller's reader until a frame is complete. System calls
 * interrupted by a signal are repeated.
 */
#include "platform/linux/UnixSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pelorin {

UnixSocket::UnixSocket(UnixSocket &&other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{
}

UnixSocket &UnixSocket::operator=(UnixSocket &&other) noexcept
{
    // Without this test, a self-move would close the descriptor it is meant to keep.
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

std::variant<UnixSocket, UnixSocket::ConnectError> UnixSocket::connectTo(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its closing zero byte, which the zeroed address supplies: of
    // Linux's 108 bytes, 107 are usable.
    if (native.size() >= qsizetype(sizeof address.sun_path))
        return ConnectError::other;
    std::memcpy(address.sun_path, native.constData(), native.size());

    // Owned from here on, so each early return closes the descriptor.
    UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isValid())
        return ConnectError::other;
    if (::connect(socket.fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // ENOENT means there is no socket file; ECONNREFUSED means that the file exists but nobody
        // is listening.
        switch (errno) {
        case ENOENT:
            return ConnectError::noSuchSocket;
        case ECONNREFUSED:
            return ConnectError::refused;
        default:
            return ConnectError::other;
        }
    }
    // An unknown user id is an empty optional, which equals no uid, so it is refused too.
    if (socket.peerUid() != ::getuid())
        return ConnectError::wrongPeer;
    return socket;
}

std::optional<uid_t> UnixSocket::peerUid() const
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

bool UnixSocket::sendAll(QByteArrayView bytes) const
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error instead of a SIGPIPE that could end the process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

std::variant<QJsonObject, UnixSocket::ReceiveError>
UnixSocket::receiveFrame(BridgeFrameReader &reader, std::chrono::milliseconds timeout) const
{
    const QDeadlineTimer deadline(timeout);
    std::vector<QJsonObject> frames;
    char buffer[64 * 1024];
    while (frames.empty()) {
        pollfd watched{fd_, POLLIN, 0};
        // One poll lasts at most 60 seconds; a 120-second timeout just goes round again until the
        // deadline has expired.
        const int ready =
            ::poll(&watched, 1, int(std::min<qint64>(deadline.remainingTime(), 60'000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            if (deadline.hasExpired())
                return ReceiveError::timedOut;
            continue;
        }
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means that the peer closed the connection; read errors are reported the same way.
        if (n <= 0)
            return ReceiveError::closed;
        frames = reader.feed(QByteArrayView(buffer, n));
        if (reader.failed())
            return ReceiveError::malformed;
    }
    return frames.front();
}

} // namespace pelorin
