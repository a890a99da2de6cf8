#include "platform/linux/bridge/BridgeWindow.h"

namespace pelorin {

namespace {

// Digits only, without a sign or a leading zero, small enough that a double holds it exactly (the
// ids travel as JSON numbers).
std::optional<qint64> positiveNumber(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 15 || digits.front() == u'0')
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QString BridgeWindowID::text() const
{
    return QString::number(hostPid) + u'.' + QString::number(windowId);
}

std::optional<BridgeWindowID> BridgeWindowID::parse(QStringView text)
{
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    const auto hostPid = positiveNumber(text.left(dot));
    const auto windowId = positiveNumber(text.mid(dot + 1));
    if (!hostPid || !windowId)
        return std::nullopt;
    return BridgeWindowID{*hostPid, *windowId};
}

} // namespace pelorin
