#include "bridge/ClientConnection.h"

#include <cerrno>
#include <sys/socket.h>

namespace pelorin {

ClientConnection::Read ClientConnection::read(std::vector<QJsonObject> &requests)
{
    // One buffer's worth per turn, so that a client that floods requests shares the host fairly.
    char buffer[16 * 1024];
    const ssize_t n = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return Read::more;
    if (n <= 0)
        return Read::closed;
    requests = reader_.feed(QByteArrayView(buffer, n));
    return reader_.failed() ? Read::malformed : Read::more;
}

bool ClientConnection::queue(QByteArray frame)
{
    if (output_.size() > slowClientBacklog)
        return false;
    output_.append(std::move(frame));
    // Most answers go out at once; what the socket does not take waits for POLLOUT.
    return flush();
}

} // namespace pelorin
