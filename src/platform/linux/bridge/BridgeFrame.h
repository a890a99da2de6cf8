#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace pelorin {

// The bridge's wire format, the same on the browser's pipe and on our sockets: a 32-bit
// native-endian length followed by that many bytes of UTF-8 JSON holding one object.
class BridgeFrame {
public:
    // The browser breaks the pipe when a message towards it exceeds 1 MB.
    static constexpr qsizetype maximumToBrowser = 1024 * 1024;
    // Answers can list thousands of tabs; anything larger than this is not an answer of ours.
    static constexpr qsizetype maximumAnswer = 64 * 1024 * 1024;
    // Requests are a few bytes.
    static constexpr qsizetype maximumRequest = 64 * 1024;

    // Nothing when the encoded object would exceed `maximumSize`.
    static std::optional<QByteArray> encode(const QJsonObject &object, qsizetype maximumSize);

    // A browser identifier: JSON numbers are doubles, so only whole numbers a double holds
    // exactly count; anything else is nothing.
    static std::optional<qint64> wholeNumber(const QJsonValue &value);
};

// Cuts a byte stream into frames. A frame whose payload is not a JSON object puts the reader in a
// failed state: the stream can no longer be trusted. A frame that announces more than the limit
// does too, unless the reader skips oversized frames: then their bytes are passed over unread
// and each one is reported, with its first bytes, by takeSkipped().
class BridgeFrameReader {
public:
    enum class Oversized { failStream, skip };

    explicit BridgeFrameReader(qsizetype maximumSize, Oversized oversized = Oversized::failStream)
        : maximumSize_(maximumSize)
        , oversized_(oversized)
    {
    }

    // Adds bytes and returns the frames they complete.
    std::vector<QJsonObject> feed(QByteArrayView bytes);

    struct SkippedFrame {
        qint64 size = 0;
        QByteArray head; // the payload's first bytes (at most `headSize`)
    };
    static constexpr qsizetype headSize = 64;
    // The oversized frames passed over since the last call.
    std::vector<SkippedFrame> takeSkipped() { return std::exchange(skipped_, {}); }

    bool failed() const { return !error_.isEmpty(); }
    const QString &error() const { return error_; }
    // Bytes of an incomplete frame still waiting for the rest.
    qsizetype pendingBytes() const { return buffer_.size(); }

private:
    qsizetype maximumSize_;
    Oversized oversized_;
    QByteArray buffer_;
    QString error_;
    qint64 skipRemaining_ = 0; // bytes of the frame being skipped still to come
    SkippedFrame skipping_;
    std::vector<SkippedFrame> skipped_;
};

} // namespace pelorin
