#pragma once

#include <QByteArray>
#include <deque>

namespace pelorin {

class AnswerLedger;

// Bytes waiting to be written to a non-blocking descriptor, written as fast as the reader takes
// them, so that a reader who stops reading holds up nobody but itself.
class OutputQueue {
public:
    // With a ledger, every buffer the queue holds is counted there until it is written or the
    // queue goes.
    explicit OutputQueue(AnswerLedger *ledger = nullptr)
        : ledger_(ledger)
    {
    }
    OutputQueue(const OutputQueue &) = delete;
    OutputQueue &operator=(const OutputQueue &) = delete;
    ~OutputQueue();

    // `tag` names the bytes for withdraw(); 0 names nothing.
    void append(QByteArray bytes, qint64 tag = 0);
    // Takes back the bytes appended with `tag`, unless writing them has begun: a frame cut short
    // would break the stream. False when they are not (or no longer) taken back.
    bool withdraw(qint64 tag);

    // Bytes still waiting.
    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }

    enum class Flush { drained, blocked, failed };
    // Writes what the descriptor takes now; `failed` when the reader has gone. `progressed`, if
    // given, tells whether any byte went.
    Flush flush(int fd, bool *progressed = nullptr);

private:
    struct Chunk {
        QByteArray bytes;
        qint64 tag = 0;
    };
    void popFront();

    AnswerLedger *ledger_;
    std::deque<Chunk> chunks_;
    qsizetype offsetInFirst_ = 0;
    qsizetype size_ = 0;
};

} // namespace pelorin
