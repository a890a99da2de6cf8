#pragma once

#include "bridge/AnswerLedger.h"
#include "bridge/ClientConnection.h"
#include "bridge/OutputQueue.h"
#include "bridge/PendingRequests.h"
#include "platform/linux/bridge/BridgeFrame.h"
#include "platform/linux/bridge/FlatpakSandbox.h"

#include <QString>
#include <map>
#include <memory>
#include <signal.h>

namespace pelorin {

// The native messaging host: relays requests from Pelorin's socket to the browser extension on
// stdout and routes the extension's answers, read from stdin, back to whoever asked. One thread,
// and it never blocks on a peer: every descriptor is watched with poll and written without
// waiting, so a client or a browser that stops reading holds up nobody else. Whatever a client
// holds (a descriptor, requests at the browser, answers in memory) is bounded, and taken back
// from a client that stalls.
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
    // Connections the kernel holds for us until we accept them: room for a burst while we are
    // busy with a large answer, beyond which a client is told at once that we are busy.
    static constexpr int listenBacklog = 128;
    // Connections taken per turn of the loop; the clients we have are served between turns.
    static constexpr int acceptsPerTurn = 32;
    // Connections one process may hold. The app opens one per profile for a listing and one per
    // activation, a few at once; sixteen is several times that, and keeps a process that opens
    // hundreds from taking the descriptors everyone shares. Inside a sandbox every client is
    // process 0 to us, and they share the one allowance.
    static constexpr int connectionsPerPeer = 16;
    // Requests of one connection waiting for the browser. Our clients send one request per
    // connection; a flood beyond this is answered with an error at once, never passed on.
    static constexpr int outstandingPerClient = 8;
    // Requests of all clients waiting for the browser: a hundred times what the app has in
    // flight, and a bound on the work a flood can leave the browser with.
    static constexpr qsizetype pendingAtBrowser = 128;
    // Answers written for clients that have not read them yet, in total, an answer several
    // clients share counted once: fifty of the largest listings seen (10,000 tabs, 1.25 MB),
    // and at least the largest answer we take, so that one answer alone always passes.
    static constexpr qsizetype unreadAnswerBytes = BridgeFrame::maximumAnswer;
    // After this much has come from the browser, the heap is trimmed once the host is idle: a
    // large listing leaves megabytes of freed pages the allocator would otherwise keep.
    static constexpr qsizetype trimAfter = 1024 * 1024;

private:
    using Clock = ClientConnection::Clock;

    bool listen();
    int serve(const sigset_t &waitMask);
    // Drops the clients past their deadline; returns the nearest deadline still to come.
    std::optional<Clock::time_point> dropOverdueClients(Clock::time_point now);
    void trimIfIdle();
    bool readFromBrowser();
    void acceptClient();
    // Lets go of the connection that has owed us its request the longest, of `peerPid` or of
    // anyone; false when every one is busy.
    bool makeRoom(std::optional<pid_t> peerPid);
    void readFromClient(int fd);
    void handleRequest(int fd, const QJsonObject &request);
    // What names the browser's process to the desktop, added to answers.
    void addBrowserProcess(QJsonObject &answer) const;
    void handleAnswer(QJsonObject answer);
    void handleSkippedAnswer(const BridgeFrameReader::SkippedFrame &skipped);
    void reply(int fd, const QJsonObject &answer);
    // Queues an encoded answer for a client, within the bound on unread answers.
    void deliver(int fd, QByteArray frame);
    void answerWaiting(const PendingRequests::Request &request, const QByteArray &frame);
    // `id`: the request's, by which it is withdrawn should its clients go; 0 for none.
    bool sendToBrowser(QByteArray frame, qint64 id);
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
    qint64 droppedForUnreadAnswers_ = 0;
    BridgeFrameReader browserReader_{BridgeFrame::maximumAnswer,
                                     BridgeFrameReader::Oversized::skip};
    OutputQueue toBrowserQueue_;
    // Declared before the clients, whose queues report to it until they go.
    AnswerLedger unreadAnswers_;
    std::map<int, std::unique_ptr<ClientConnection>> clients_;
    std::map<pid_t, int> connectionsByPeer_;
    PendingRequests pending_;
    qint64 nextRequestId_ = 1;
    qsizetype readSinceTrim_ = 0;
    // Told in every ping, so a client can see how many exchanges an operation took.
    qint64 connectionsAccepted_ = 0;
    qint64 requestsForwarded_ = 0;
};

} // namespace pelorin
