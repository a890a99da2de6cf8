#pragma once

#include "platform/linux/bridge/BridgeFrame.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <functional>
#include <optional>

namespace pelorin::test {

// Plays the browser's part for a real pelorin-bridge process: writes to its stdin and reads the
// frames it sends on stdout.
class FakeBrowser {
public:
    // Starts the host for `browserRawValue`; the caller's environment (XDG_RUNTIME_DIR) applies.
    // `inChild` runs in the host's process before it starts (to lower a resource limit, say).
    FakeBrowser(const QString &hostExecutable, const QString &browserRawValue,
                std::function<void()> inChild = {});
    ~FakeBrowser();

    bool waitForSocket(); // the host is listening
    QString socketPath() const { return socketPath_; }
    qint64 hostPid() const { return process_.processId(); }

    // The next frame the host sent, or nothing after `timeoutMs`.
    std::optional<QJsonObject> nextRequest(int timeoutMs = 10'000);
    void send(const QJsonObject &message);
    void sendRaw(const QByteArray &bytes); // all of it, however large
    // Stops or resumes the host process (SIGSTOP / SIGCONT), as a stuck host would be.
    void pause(bool paused);
    // Closes the host's stdin, as a quitting browser does, and waits for it to exit.
    int closeAndWait();
    QProcess &process() { return process_; }

private:
    QProcess process_;
    QString socketPath_;
    BridgeFrameReader reader_{BridgeFrame::maximumToBrowser};
    std::vector<QJsonObject> queued_;
};

} // namespace pelorin::test
