#include "bridge/OutputQueue.h"

#include <cerrno>
#include <unistd.h>

namespace pelorin {

void OutputQueue::append(QByteArray bytes)
{
    if (bytes.isEmpty())
        return;
    size_ += bytes.size();
    chunks_.push_back(std::move(bytes));
}

OutputQueue::Flush OutputQueue::flush(int fd)
{
    while (!chunks_.empty()) {
        const QByteArray &first = chunks_.front();
        const ssize_t n =
            ::write(fd, first.constData() + offsetInFirst_, first.size() - offsetInFirst_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Flush::blocked;
        if (n <= 0)
            return Flush::failed;
        offsetInFirst_ += n;
        size_ -= n;
        if (offsetInFirst_ == first.size()) {
            chunks_.pop_front();
            offsetInFirst_ = 0;
        }
    }
    return Flush::drained;
}

} // namespace pelorin
