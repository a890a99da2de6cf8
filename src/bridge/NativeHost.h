#pragma once

#include "bridge/ClientConnection.h"
#include "bridge/OutputQueue.h"
#include "platform/linux/bridge/BridgeFrame.h"
#include "platform/linux/bridge/FlatpakSandbox.h"

#include <QString>
#include <map>
#include <signal.h>

namespace pelorin {

// The native messaging host: relays requests from Pelorin's socket to the browser extension on
// stdout and routes the extension's answers, read from stdin, back to whoever asked. One thread,
// and it never blocks on a peer: every descriptor is watched with poll and written without
// waiting, so a client or a browser that stops reading holds up nobody else.
class NativeHost {
public:
    // `sandbox`: the Flatpak sandbox the browser started us in, if any; it names the browser to
    // the desktop in place of our parent's process number.
    NativeHost(int fromBrowser, int toBrowser, QString browserRawValue,
               FlatpakSandbox sandbox = {});
    NativeHost(const NativeHost &) = delete;
    NativeHost &operator=(const NativeHost &) = delete;
    ~NativeHost();

    // Serves until the browser closes stdin or a termination signal arrives. Returns the exit
    // status.
    int run();

    // Requests waiting for the browser beyond this are refused: the browser is not reading them.
    static constexpr qsizetype browserBacklog = 4 * 1024 * 1024;

private:
    struct Pending {
        int clientFd;
        QString type;
    };

    bool listen();
    int serve(const sigset_t &waitMask);
    bool readFromBrowser();
    void acceptClient();
    void readFromClient(int fd);
    void handleRequest(int fd, const QJsonObject &request);
    // What names the browser's process to the desktop, added to answers.
    void addBrowserProcess(QJsonObject &answer) const;
    void handleAnswer(QJsonObject answer);
    void handleSkippedAnswer(const BridgeFrameReader::SkippedFrame &skipped);
    void reply(int fd, const QJsonObject &answer);
    bool sendToBrowser(QByteArray frame);
    void dropClient(int fd);

    int fromBrowser_;
    // The process that started us: the browser. Read once, as we would be handed to another
    // parent should it die. Inside a sandbox, a number of the sandbox's own.
    qint64 browserPid_;
    FlatpakSandbox sandbox_;
    int toBrowser_;
    int toBrowserFlags_ = -1; // the descriptor's flags before we made it non-blocking
    QString browser_;
    QString socketPath_;
    int listenFd_ = -1;
    // Kept open so that, out of descriptors, a connection can still be accepted and closed
    // instead of waiting in the backlog with poll reporting it again and again.
    int spareFd_ = -1;
    qint64 refusedForDescriptors_ = 0;
    BridgeFrameReader browserReader_{BridgeFrame::maximumAnswer,
                                     BridgeFrameReader::Oversized::skip};
    OutputQueue toBrowserQueue_;
    std::map<int, ClientConnection> clients_;
    std::map<qint64, Pending> pending_; // by request id, oldest first
    qint64 nextRequestId_ = 1;
    // Told in every ping, so a client can see how many exchanges an operation took.
    qint64 connectionsAccepted_ = 0;
    qint64 requestsForwarded_ = 0;
};

} // namespace pelorin
