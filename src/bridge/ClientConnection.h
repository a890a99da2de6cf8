#pragma once

#include "bridge/OutputQueue.h"
#include "platform/linux/bridge/BridgeFrame.h"
#include "platform/linux/bridge/UnixSocket.h"

#include <QJsonObject>
#include <chrono>
#include <optional>
#include <vector>

namespace pelorin {

// One app connection to the native host: its requests as they arrive and its answers waiting to
// be written. Never blocks: the socket is non-blocking and answers queue up. Knows how long it
// may take for each thing it owes the host.
class ClientConnection {
public:
    using Clock = std::chrono::steady_clock;

    // A client that lets this much pile up unread while more answers arrive is not reading them;
    // it is dropped rather than held in memory without end. One answer alone may be larger.
    static constexpr qsizetype slowClientBacklog = 1024 * 1024;
    // From connecting, or from its last answer, to a complete request. Our clients write a
    // request of at most 64 KiB in one call right after connecting: two seconds is a thousand
    // times what that takes on a busy machine, and leaves a connection that stopped half-way
    // (a slow-loris, a client stopped mid-write) well before the app's five-second listing
    // deadline.
    static constexpr std::chrono::milliseconds requestDeadline{2'000};
    // How long queued answers may wait without a byte being read. Our clients read as soon as an
    // answer arrives; one that takes nothing for this long is stopped or gone.
    static constexpr std::chrono::milliseconds readDeadline{10'000};

    ClientConnection(UnixSocket socket, UnixSocket::Peer peer, AnswerLedger &ledger,
                     Clock::time_point now);
    ClientConnection(const ClientConnection &) = delete;
    ClientConnection &operator=(const ClientConnection &) = delete;

    int fd() const { return socket_.fd(); }
    const UnixSocket::Peer &peer() const { return peer_; }

    enum class Read { more, closed, malformed };
    // Reads what has arrived; the complete requests go to `requests`.
    Read read(std::vector<QJsonObject> &requests, Clock::time_point now);
    const QString &readError() const { return reader_.error(); }

    // Queues an encoded answer; false when the client is not reading its answers.
    bool queue(QByteArray frame, Clock::time_point now);
    bool hasOutput() const { return !output_.isEmpty(); }
    // Writes queued answers; false when the client has gone.
    bool flush(Clock::time_point now);

    // Requests of this connection waiting for the browser's answer.
    int outstanding = 0;

    // Nothing in flight: the connection owes us its next request, it is not waiting for us.
    bool isStalled() const { return outstanding == 0 && !hasOutput(); }
    // Since when a stalled connection has owed us its request.
    Clock::time_point stalledSince() const { return lastRequest_; }
    // When the host gives up on it; nothing while it waits for the browser, which has deadlines
    // of its own at the client's end.
    std::optional<Clock::time_point> deadline() const;
    // What the connection failed to do by its deadline.
    QString overdue() const;

private:
    UnixSocket socket_;
    UnixSocket::Peer peer_;
    BridgeFrameReader reader_{BridgeFrame::maximumRequest};
    OutputQueue output_;
    // The last time a request was completed or the connection was made.
    Clock::time_point lastRequest_;
    // When the first byte of the request still incomplete came.
    std::optional<Clock::time_point> partialSince_;
    // The last time the client took a byte of its answers, or they began to wait.
    Clock::time_point lastRead_;
};

} // namespace pelorin
