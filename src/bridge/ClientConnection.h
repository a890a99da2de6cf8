#pragma once

#include "bridge/OutputQueue.h"
#include "platform/linux/bridge/BridgeFrame.h"
#include "platform/linux/bridge/UnixSocket.h"

#include <QJsonObject>
#include <vector>

namespace pelorin {

// One app connection to the native host: its requests as they arrive and its answers waiting to
// be written. Never blocks: the socket is non-blocking and answers queue up.
class ClientConnection {
public:
    // A client that lets this much pile up unread while more answers arrive is not reading them;
    // it is dropped rather than held in memory without end. One answer alone may be larger.
    static constexpr qsizetype slowClientBacklog = 1024 * 1024;

    explicit ClientConnection(UnixSocket socket)
        : socket_(std::move(socket))
    {
    }

    int fd() const { return socket_.fd(); }

    enum class Read { more, closed, malformed };
    // Reads what has arrived; the complete requests go to `requests`.
    Read read(std::vector<QJsonObject> &requests);
    const QString &readError() const { return reader_.error(); }

    // Queues an encoded answer; false when the client is not reading its answers.
    bool queue(QByteArray frame);
    bool hasOutput() const { return !output_.isEmpty(); }
    // Writes queued answers; false when the client has gone.
    bool flush() { return output_.flush(socket_.fd()) != OutputQueue::Flush::failed; }

private:
    UnixSocket socket_;
    BridgeFrameReader reader_{BridgeFrame::maximumRequest};
    OutputQueue output_;
};

} // namespace pelorin
