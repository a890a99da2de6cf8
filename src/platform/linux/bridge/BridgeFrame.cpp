#include "platform/linux/bridge/BridgeFrame.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pelorin {

namespace {
constexpr qsizetype headerSize = sizeof(std::uint32_t);
// What a reader keeps allocated between frames: a read's worth.
constexpr qsizetype retainedCapacity = 64 * 1024;
} // namespace

std::optional<QByteArray> BridgeFrame::encode(const QJsonObject &object, qsizetype maximumSize)
{
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (payload.size() > maximumSize)
        return std::nullopt;
    const auto length = static_cast<std::uint32_t>(payload.size());
    QByteArray frame(headerSize, Qt::Uninitialized);
    std::memcpy(frame.data(), &length, headerSize);
    frame += payload;
    return frame;
}

std::optional<qint64> BridgeFrame::wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    constexpr double limit = 9007199254740992.0; // 2^53
    if (!(number >= -limit && number <= limit) || double(qint64(number)) != number)
        return std::nullopt;
    return qint64(number);
}

std::vector<QJsonObject> BridgeFrameReader::feed(QByteArrayView bytes)
{
    std::vector<QJsonObject> frames;
    if (failed())
        return frames;
    buffer_.append(bytes);
    qsizetype offset = 0;
    for (;;) {
        if (skipRemaining_ > 0) {
            const qsizetype taken =
                qsizetype(std::min<qint64>(skipRemaining_, buffer_.size() - offset));
            const qsizetype wanted = std::min(headSize - skipping_.head.size(), taken);
            skipping_.head.append(buffer_.constData() + offset, wanted);
            offset += taken;
            skipRemaining_ -= taken;
            if (skipRemaining_ > 0)
                break;
            skipped_.push_back(std::exchange(skipping_, {}));
        }
        if (buffer_.size() - offset < headerSize)
            break;
        std::uint32_t length = 0;
        std::memcpy(&length, buffer_.constData() + offset, headerSize);
        if (length > static_cast<std::uint64_t>(maximumSize_) && oversized_ == Oversized::skip) {
            offset += headerSize;
            skipping_.size = length;
            skipRemaining_ = length;
            continue;
        }
        if (length > static_cast<std::uint64_t>(maximumSize_)) {
            error_ = QStringLiteral("frame of %1 bytes exceeds the limit of %2")
                         .arg(length)
                         .arg(maximumSize_);
            buffer_.clear();
            return frames;
        }
        if (buffer_.size() - offset - headerSize < qsizetype(length))
            break;
        QJsonParseError parseError;
        // Parsed in place: a copy of a listing of megabytes would double what it costs.
        const QJsonDocument document = QJsonDocument::fromJson(
            QByteArray::fromRawData(buffer_.constData() + offset + headerSize, qsizetype(length)),
            &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            error_ = parseError.error != QJsonParseError::NoError
                         ? QStringLiteral("malformed frame: %1").arg(parseError.errorString())
                         : QStringLiteral("malformed frame: not a JSON object");
            buffer_.clear();
            return frames;
        }
        frames.push_back(document.object());
        offset += headerSize + length;
    }
    // Once every frame is out, a buffer that grew to take a large one is let go, not kept
    // for the life of the stream.
    if (offset == buffer_.size() && buffer_.capacity() > retainedCapacity)
        buffer_.clear();
    else
        buffer_.remove(0, offset);
    return frames;
}

} // namespace pelorin
