#pragma once

#include "platform/linux/BridgeFrame.h"
#include "platform/linux/UnixSocket.h"

#include <QString>
#include <map>

namespace pelorin {

// The native messaging host: relays requests from Pelorin's socket to the browser extension on
// stdout and routes the extension's answers, read from stdin, back to whoever asked.
class NativeHost {
public:
    NativeHost(int fromBrowser, int toBrowser, QString browserRawValue);
    NativeHost(const NativeHost &) = delete;
    NativeHost &operator=(const NativeHost &) = delete;
    ~NativeHost();

    // Serves until the browser closes stdin or a termination signal arrives. Returns the exit
    // status.
    int run();

private:
    struct Client {
        UnixSocket socket;
        BridgeFrameReader reader{BridgeFrame::maximumRequest};
    };

    bool listen();
    bool readFromBrowser();
    void acceptClient();
    void readFromClient(int fd);
    void handleRequest(int fd, const QJsonObject &request);
    void handleAnswer(QJsonObject answer);
    void reply(int fd, const QJsonObject &answer);
    bool sendToBrowser(QByteArrayView frame);
    void dropClient(int fd);

    int fromBrowser_;
    int toBrowser_;
    QString browser_;
    QString socketPath_;
    int listenFd_ = -1;
    BridgeFrameReader browserReader_{BridgeFrame::maximumAnswer};
    std::map<int, Client> clients_;
    std::map<qint64, int> pending_; // request id → client descriptor
    qint64 nextRequestId_ = 1;
};

} // namespace pelorin
