#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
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

// Cuts a byte stream into frames. A frame that announces more than the limit, or whose payload
// is not a JSON object, puts the reader in a failed state: the stream can no longer be trusted.
class BridgeFrameReader {
public:
    explicit BridgeFrameReader(qsizetype maximumSize)
        : maximumSize_(maximumSize)
    {
    }

    // Adds bytes and returns the frames they complete.
    std::vector<QJsonObject> feed(QByteArrayView bytes);

    bool failed() const { return !error_.isEmpty(); }
    const QString &error() const { return error_; }
    // Bytes of an incomplete frame still waiting for the rest.
    qsizetype pendingBytes() const { return buffer_.size(); }

private:
    qsizetype maximumSize_;
    QByteArray buffer_;
    QString error_;
};

} // namespace pelorin
