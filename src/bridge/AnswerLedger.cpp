#include "bridge/AnswerLedger.h"

namespace pelorin {

void AnswerLedger::hold(const QByteArray &frame)
{
    Held &held = held_[frame.constData()];
    if (held.holders++ == 0) {
        held.size = frame.size();
        bytes_ += held.size;
    }
}

void AnswerLedger::release(const QByteArray &frame)
{
    const auto found = held_.find(frame.constData());
    if (found == held_.end())
        return;
    if (--found->second.holders == 0) {
        bytes_ -= found->second.size;
        held_.erase(found);
    }
}

bool AnswerLedger::holds(const QByteArray &frame) const
{
    return held_.contains(frame.constData());
}

} // namespace pelorin
