#include "bridge/OutputQueue.h"

#include "bridge/AnswerLedger.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace pelorin {

OutputQueue::~OutputQueue()
{
    if (ledger_) {
        for (const Chunk &chunk : chunks_)
            ledger_->release(chunk.bytes);
    }
}

void OutputQueue::append(QByteArray bytes, qint64 tag)
{
    if (bytes.isEmpty())
        return;
    size_ += bytes.size();
    if (ledger_)
        ledger_->hold(bytes);
    chunks_.push_back({std::move(bytes), tag});
}

bool OutputQueue::withdraw(qint64 tag)
{
    const auto found = std::find_if(chunks_.begin(), chunks_.end(),
                                    [tag](const Chunk &chunk) { return chunk.tag == tag; });
    if (tag == 0 || found == chunks_.end() || (found == chunks_.begin() && offsetInFirst_ > 0))
        return false;
    size_ -= found->bytes.size();
    if (ledger_)
        ledger_->release(found->bytes);
    chunks_.erase(found);
    return true;
}

void OutputQueue::popFront()
{
    if (ledger_)
        ledger_->release(chunks_.front().bytes);
    chunks_.pop_front();
    offsetInFirst_ = 0;
}

OutputQueue::Flush OutputQueue::flush(int fd, bool *progressed)
{
    if (progressed)
        *progressed = false;
    while (!chunks_.empty()) {
        const QByteArray &first = chunks_.front().bytes;
        const ssize_t n =
            ::write(fd, first.constData() + offsetInFirst_, first.size() - offsetInFirst_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Flush::blocked;
        if (n <= 0)
            return Flush::failed;
        if (progressed)
            *progressed = true;
        offsetInFirst_ += n;
        size_ -= n;
        if (offsetInFirst_ == first.size())
            popFront();
    }
    return Flush::drained;
}

} // namespace pelorin
