#pragma once

#include <QByteArray>
#include <unordered_map>

namespace pelorin {

// The memory that answers waiting in clients' queues hold. An answer that several clients wait
// for is one buffer their queues share, and it counts once, for as long as any of them holds it.
class AnswerLedger {
public:
    AnswerLedger() = default;
    AnswerLedger(const AnswerLedger &) = delete;
    AnswerLedger &operator=(const AnswerLedger &) = delete;

    // One more queue holds `frame` (the buffer, not a copy of it).
    void hold(const QByteArray &frame);
    // One queue less holds it.
    void release(const QByteArray &frame);
    // Some queue already holds this very buffer: one more costs nothing.
    bool holds(const QByteArray &frame) const;

    qsizetype bytes() const { return bytes_; }

private:
    struct Held {
        qsizetype size = 0;
        int holders = 0;
    };
    std::unordered_map<const char *, Held> held_;
    qsizetype bytes_ = 0;
};

} // namespace pelorin
