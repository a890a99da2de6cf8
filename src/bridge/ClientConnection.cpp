#include "bridge/ClientConnection.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

namespace pelorin {

ClientConnection::ClientConnection(UnixSocket socket, UnixSocket::Peer peer, AnswerLedger &ledger,
                                   Clock::time_point now)
    : socket_(std::move(socket))
    , peer_(peer)
    , output_(&ledger)
    , lastRequest_(now)
    , lastRead_(now)
{
}

ClientConnection::Read ClientConnection::read(std::vector<QJsonObject> &requests,
                                              Clock::time_point now)
{
    // One buffer's worth per turn, so that a client that floods requests shares the host fairly.
    char buffer[16 * 1024];
    const ssize_t n = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return Read::more;
    if (n <= 0)
        return Read::closed;
    requests = reader_.feed(QByteArrayView(buffer, n));
    if (!requests.empty()) {
        lastRequest_ = now;
        partialSince_.reset();
    }
    // A request trickled in byte by byte has its deadline from its first byte.
    if (reader_.pendingBytes() > 0 && !partialSince_)
        partialSince_ = now;
    return reader_.failed() ? Read::malformed : Read::more;
}

bool ClientConnection::queue(QByteArray frame, Clock::time_point now)
{
    if (output_.size() > slowClientBacklog)
        return false;
    if (output_.isEmpty())
        lastRead_ = now;
    output_.append(std::move(frame));
    // Most answers go out at once; what the socket does not take waits for POLLOUT.
    return flush(now);
}

bool ClientConnection::flush(Clock::time_point now)
{
    bool progressed = false;
    const bool alive = output_.flush(socket_.fd(), &progressed) != OutputQueue::Flush::failed;
    if (progressed) {
        lastRead_ = now;
        // An answer written in full starts the wait for the next request.
        if (isStalled())
            lastRequest_ = now;
    }
    return alive;
}

std::optional<ClientConnection::Clock::time_point> ClientConnection::deadline() const
{
    std::optional<Clock::time_point> due;
    const auto earliest = [&due](Clock::time_point when) {
        due = due ? std::min(*due, when) : when;
    };
    if (partialSince_)
        earliest(*partialSince_ + requestDeadline);
    if (hasOutput())
        earliest(lastRead_ + readDeadline);
    else if (outstanding == 0)
        earliest(lastRequest_ + requestDeadline);
    return due;
}

QString ClientConnection::overdue() const
{
    if (hasOutput() && !partialSince_)
        return QStringLiteral("read nothing of its answers for %1 s")
            .arg(readDeadline.count() / 1000);
    return QStringLiteral("no complete request within %1 s").arg(requestDeadline.count() / 1000);
}

} // namespace pelorin
