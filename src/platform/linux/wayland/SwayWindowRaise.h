#pragma once

#include "core/host/BrowserWindowRaise.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <optional>

namespace pelorin {

// sway's IPC socket: one request, one reply, never waiting past the deadline. Messages are
// "i3-ipc", the payload's length and the message type (both 32-bit, native order), then the
// payload. Any thread.
namespace SwayIpc {
enum MessageType : quint32 { runCommand = 0, getTree = 4 };
// The reply's payload, or nothing when the socket did not answer in time or answered garbage.
std::optional<QByteArray> request(const QString &socketPath, MessageType type,
                                  QByteArrayView payload, QDeadlineTimer deadline);
} // namespace SwayIpc

// Asks sway to focus the browser's window: the tree names each view's process and title, and
// the chosen view is focused by its container id alone, so no page title ever becomes part of
// a command. The IPC runs on a thread of the raise's own: the UI thread never waits on sway.
class SwayWindowRaise final : public BrowserWindowRaise {
public:
    explicit SwayWindowRaise(QString socketPath);
    ~SwayWindowRaise() override;
    SwayWindowRaise(const SwayWindowRaise &) = delete;
    SwayWindowRaise &operator=(const SwayWindowRaise &) = delete;

    // True once the request is on its way; the answer is sway's.
    bool raise(const ActivatedWindow &window) override;
    // The raise under way, for tests; true when sway focused a window.
    QFuture<bool> lastRaise() const { return last_; }

private:
    QString socketPath_;
    QThreadPool worker_;
    QFuture<bool> last_;
};

} // namespace pelorin
