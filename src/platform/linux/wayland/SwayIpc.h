#pragma once

#include "platform/linux/bridge/UnixSocket.h"
#include "platform/linux/wayland/CompositorWindows.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QString>
#include <variant>

namespace pelorin {

// A client of sway's IPC socket, which speaks i3's format: "i3-ipc", the payload's length and the
// message type as 32-bit integers in the machine's byte order, then a JSON payload. Every call
// waits on sway: off the main thread only.
class SwayIpc {
public:
    enum class Type : quint32 { runCommand = 0, getTree = 4, getConfig = 9 };

    struct Message {
        quint32 type = 0;
        QByteArray payload;

        friend bool operator==(const Message &, const Message &) = default;
    };
    struct Decoded {
        enum class Status { incomplete, complete, malformed };
        Status status = Status::incomplete;
        Message message;
        qsizetype size = 0; // the bytes the message took
    };
    // No reply of ours is near this; a length past it is a stream out of step.
    static constexpr quint32 longestPayload = 64 * 1024 * 1024;

    static QByteArray encode(quint32 type, QByteArrayView payload);
    // The message at the front of `bytes`.
    static Decoded decode(QByteArrayView bytes);
    // Whether every command of a run_command reply succeeded: sway answers with one result per
    // command it ran.
    static bool commandSucceeded(const QByteArray &reply);

    static std::variant<SwayIpc, CompositorRaiseResult> connectTo(const QString &path,
                                                                  QDeadlineTimer deadline);
    // Sends one message and returns its reply's payload.
    std::variant<QByteArray, CompositorRaiseResult> request(Type type, QByteArrayView payload,
                                                            QDeadlineTimer deadline);

private:
    explicit SwayIpc(UnixSocket socket)
        : socket_(std::move(socket))
    {
    }

    UnixSocket socket_;
    QByteArray received_;
};

} // namespace pelorin
