#pragma once

#include "platform/linux/BridgeFrame.h"

#include <QString>
#include <chrono>
#include <optional>
#include <variant>

namespace pelorin {

// A connected Unix stream socket that owns its descriptor. Blocking calls with deadlines, for
// use off the main thread.
class UnixSocket {
public:
    UnixSocket() = default;
    explicit UnixSocket(int fd)
        : fd_(fd)
    {
    }
    UnixSocket(UnixSocket &&other) noexcept;
    UnixSocket &operator=(UnixSocket &&other) noexcept;
    UnixSocket(const UnixSocket &) = delete;
    UnixSocket &operator=(const UnixSocket &) = delete;
    ~UnixSocket();

    enum class ConnectError { noSuchSocket, refused, wrongPeer, other };
    // Connects and checks that the peer runs as our own user.
    static std::variant<UnixSocket, ConnectError> connectTo(const QString &path);

    int fd() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }

    // The user id of the process at the other end, or nothing.
    std::optional<uid_t> peerUid() const;

    bool sendAll(QByteArrayView bytes) const;

    enum class ReceiveError { timedOut, closed, malformed };
    // Waits for one complete frame.
    std::variant<QJsonObject, ReceiveError> receiveFrame(BridgeFrameReader &reader,
                                                         std::chrono::milliseconds timeout) const;

private:
    int fd_ = -1;
};

} // namespace pelorin
