#pragma once

#include <QByteArray>
#include <deque>

namespace pelorin {

// Bytes waiting to be written to a non-blocking descriptor, written as fast as the reader takes
// them, so that a reader who stops reading holds up nobody but itself.
class OutputQueue {
public:
    void append(QByteArray bytes);

    // Bytes still waiting.
    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }

    enum class Flush { drained, blocked, failed };
    // Writes what the descriptor takes now; `failed` when the reader has gone.
    Flush flush(int fd);

private:
    std::deque<QByteArray> chunks_;
    qsizetype offsetInFirst_ = 0;
    qsizetype size_ = 0;
};

} // namespace pelorin
