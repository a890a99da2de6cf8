/*
 * Plays the server end of a Unix control socket on a thread of its own. The thread accepts a
 * client, hands it to the serve callback and closes it when the callback returns, so clients are
 * served one at a time. Waits are cut into short slices so that the stop flag set by the
 * destructor is soon noticed and the join can finish.
 */
#include "FakeCompositorSocket.h"

#include "platform/linux/bridge/UnixSocket.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelorin::test {

namespace {

// The socket's thread looks at its stop flag this often.
constexpr int sliceMilliseconds = 20;

} // namespace

bool FakeCompositorSocket::Connection::read(QByteArray &into) const
{
    while (!stopping_) {
        if (!UnixSocket::waitFor(fd_, POLLIN, QDeadlineTimer(sliceMilliseconds)))
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            into.append(buffer, n);
            return true;
        }
        // Zero means that the client closed its end. EAGAIN and EINTR only mean nothing was read
        // this time, so the loop goes round and checks the flag again.
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
    }
    return false;
}

void FakeCompositorSocket::Connection::stall() const
{
    QByteArray ignored;
    while (read(ignored)) {
    }
}

void FakeCompositorSocket::Connection::write(const QByteArray &bytes) const
{
    qsizetype sent = 0;
    while (sent < bytes.size() && !stopping_) {
        // A send may take only part of the bytes, so the next one starts at the offset reached.
        // MSG_NOSIGNAL turns a vanished client into an error instead of a SIGPIPE that would end
        // the test process.
        const ssize_t n = ::send(fd_, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && (errno == EAGAIN || errno == EINTR))
            UnixSocket::waitFor(fd_, POLLOUT, QDeadlineTimer(sliceMilliseconds));
        else
            return;
    }
}

FakeCompositorSocket::FakeCompositorSocket(Serve serve)
    : path_(folder_.filePath(QStringLiteral("compositor.sock")))
    , serve_(std::move(serve))
    , listener_(UnixSocket::listenOn(path_, 8))
{
    // Started in the body, when all members the thread uses have been initialized.
    if (listener_ >= 0)
        thread_ = std::thread(&FakeCompositorSocket::run, this);
}

FakeCompositorSocket::~FakeCompositorSocket()
{
    // The order matters: flag, join, then close, so the thread never polls a descriptor that is
    // already closed.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

void FakeCompositorSocket::run()
{
    while (!stopping_) {
        if (!UnixSocket::waitFor(listener_, POLLIN, QDeadlineTimer(sliceMilliseconds)))
            continue;
        // Non-blocking, so that neither recv nor send can hold the thread past the stop flag.
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        serve_(Connection(fd, stopping_));
        ::close(fd);
    }
}

} // namespace pelorin::test
