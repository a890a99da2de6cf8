#pragma once

#include "platform/linux/bridge/BridgeFrame.h"

#include <QDeadlineTimer>
#include <QString>
#include <chrono>
#include <optional>
#include <sys/types.h>
#include <variant>

namespace pelorin {

// A connected Unix stream socket that owns its descriptor. Its descriptor is non-blocking; every
// wait on the peer has a deadline, for use off the main thread.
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

    // `busy`: the listener's backlog is full, so it is not accepting (a stopped or stuck process).
    enum class ConnectError { noSuchSocket, refused, busy, timedOut, wrongPeer, other };
    // Connects, never waiting past `deadline`, and checks that the peer runs as our own user.
    static std::variant<UnixSocket, ConnectError> connectTo(const QString &path,
                                                            QDeadlineTimer deadline);

    int fd() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }

    // The process at the other end, as the kernel recorded it when it connected.
    struct Peer {
        uid_t uid = 0;
        // 0 when that process lies outside our process namespace (we run in a sandbox).
        pid_t pid = 0;
    };
    std::optional<Peer> peer() const;
    // The user id of the process at the other end, or nothing.
    std::optional<uid_t> peerUid() const;

    // False when the peer went away or did not take the bytes before `deadline`.
    bool sendAll(QByteArrayView bytes, QDeadlineTimer deadline) const;
    // Sends what the socket `fd` takes at once and waits for nothing: a last word before
    // closing. The bytes it does not take are lost.
    static void sendNow(int fd, QByteArrayView bytes);

    enum class ReceiveError { timedOut, closed, malformed };
    // Waits for one complete frame.
    std::variant<QJsonObject, ReceiveError> receiveFrame(BridgeFrameReader &reader,
                                                         std::chrono::milliseconds timeout) const;

    // A non-blocking socket listening at `path`, made 0600 from the moment it exists; -1 with
    // errno set when it cannot be (ENAMETOOLONG for a path too long for a socket address). The
    // caller owns the descriptor and the socket file.
    static int listenOn(const QString &path, int backlog);

    // Waits until the descriptor is ready for `events` (poll flags); false once `deadline` passes.
    static bool waitFor(int fd, short events, QDeadlineTimer deadline);

private:
    int fd_ = -1;
};

} // namespace pelorin
