#include "platform/linux/wayland/SwayIpc.h"

#include "platform/linux/wayland/CompositorSocket.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>

namespace pelorin {

namespace {

constexpr QByteArrayView magic("i3-ipc");
constexpr qsizetype headerSize = 6 + 2 * sizeof(quint32);

} // namespace

QByteArray SwayIpc::encode(quint32 type, QByteArrayView payload)
{
    QByteArray message;
    message.reserve(headerSize + payload.size());
    message.append(magic);
    const auto length = quint32(payload.size());
    message.append(reinterpret_cast<const char *>(&length), sizeof length);
    message.append(reinterpret_cast<const char *>(&type), sizeof type);
    message.append(payload);
    return message;
}

SwayIpc::Decoded SwayIpc::decode(QByteArrayView bytes)
{
    Decoded decoded;
    // A wrong magic shows as soon as its bytes are in.
    const qsizetype known = std::min(bytes.size(), magic.size());
    if (bytes.first(known) != magic.first(known)) {
        decoded.status = Decoded::Status::malformed;
        return decoded;
    }
    if (bytes.size() < headerSize)
        return decoded;
    quint32 length = 0;
    std::memcpy(&length, bytes.data() + magic.size(), sizeof length);
    std::memcpy(&decoded.message.type, bytes.data() + magic.size() + sizeof length,
                sizeof decoded.message.type);
    if (length > longestPayload) {
        decoded.status = Decoded::Status::malformed;
        return decoded;
    }
    if (bytes.size() < headerSize + qsizetype(length))
        return decoded;
    decoded.message.payload = bytes.sliced(headerSize, length).toByteArray();
    decoded.size = headerSize + length;
    decoded.status = Decoded::Status::complete;
    return decoded;
}

std::variant<SwayIpc, CompositorRaiseResult> SwayIpc::connectTo(const QString &path,
                                                                QDeadlineTimer deadline)
{
    std::variant<UnixSocket, CompositorRaiseResult> connected =
        CompositorSocket::connect(path, deadline);
    if (auto *failure = std::get_if<CompositorRaiseResult>(&connected))
        return *failure;
    return SwayIpc(std::get<UnixSocket>(std::move(connected)));
}

std::variant<QByteArray, CompositorRaiseResult> SwayIpc::request(Type type, QByteArrayView payload,
                                                                 QDeadlineTimer deadline)
{
    if (!socket_.sendAll(encode(quint32(type), payload), deadline))
        return deadline.hasExpired() ? CompositorRaiseResult::timedOut
                                     : CompositorRaiseResult::failed;
    for (;;) {
        const Decoded decoded = decode(received_);
        if (decoded.status == Decoded::Status::malformed)
            return CompositorRaiseResult::failed;
        if (decoded.status == Decoded::Status::complete) {
            received_.remove(0, decoded.size);
            // Without a subscription sway sends nothing but replies, each of its request's type.
            if (decoded.message.type != quint32(type))
                return CompositorRaiseResult::failed;
            return decoded.message.payload;
        }
        switch (CompositorSocket::readSome(socket_, received_, deadline)) {
        case CompositorSocket::Read::data:
            break;
        case CompositorSocket::Read::timedOut:
            return CompositorRaiseResult::timedOut;
        case CompositorSocket::Read::closed:
        case CompositorSocket::Read::failed:
            return CompositorRaiseResult::failed;
        }
    }
}

bool SwayIpc::commandSucceeded(const QByteArray &reply)
{
    const QJsonArray results = QJsonDocument::fromJson(reply).array();
    if (results.isEmpty())
        return false;
    for (const QJsonValue &result : results) {
        if (!result.toObject().value(QLatin1String("success")).toBool())
            return false;
    }
    return true;
}

} // namespace pelorin
