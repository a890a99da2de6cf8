#include "support/ConnectionFlood.h"

#include "platform/linux/bridge/UnixSocket.h"
#include "support/BridgedSockets.h"

#include <poll.h>
#include <sys/resource.h>
#include <vector>

namespace pelorin::test {

IdleConnectionFlood::IdleConnectionFlood(QString socketPath, int count)
    : socketPath_(std::move(socketPath))
    , count_(count)
    , thread_([this] { run(); })
{
}

IdleConnectionFlood::~IdleConnectionFlood()
{
    stop_ = true;
    thread_.join();
}

void IdleConnectionFlood::run()
{
    std::vector<UnixSocket> open;
    std::vector<pollfd> watched;
    while (!stop_) {
        while (int(open.size()) < count_) {
            UnixSocket socket = startConnecting(socketPath_);
            if (!socket.isValid())
                break; // the backlog is full: the listener is behind
            open.push_back(std::move(socket));
            ++opened_;
        }
        watched.clear();
        for (const UnixSocket &socket : open)
            watched.push_back({socket.fd(), POLLIN, 0});
        ::poll(watched.data(), watched.size(), 5);
        // Anything from the other side (an answer, a hang-up) ends a connection.
        std::vector<UnixSocket> kept;
        for (std::size_t i = 0; i < open.size(); ++i) {
            if ((watched[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                kept.push_back(std::move(open[i]));
        }
        open = std::move(kept);
    }
}

RaisedFileLimit::RaisedFileLimit(unsigned long count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < count)
        return;
    saved_ = limit.rlim_cur;
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, count);
    raised_ = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

RaisedFileLimit::~RaisedFileLimit()
{
    if (!raised_)
        return;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = saved_;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace pelorin::test
