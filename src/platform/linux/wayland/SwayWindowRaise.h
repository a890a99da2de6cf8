#pragma once

#include "core/host/BrowserWindowRaise.h"
#include "platform/linux/wayland/BackgroundWorker.h"
#include "platform/linux/wayland/CompositorWindows.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <vector>

namespace pelorin {

// Asks sway, through its IPC socket, to focus a browser's window. Sway ignores a program's own
// focus request, but follows the commands of its socket's user. Only the window's number goes
// into the command: titles are the web's text.
class SwayWindowRaise final : public BrowserWindowRaise {
public:
    // `socketPath` is sway's $SWAYSOCK.
    explicit SwayWindowRaise(QString socketPath);

    // True once the request is on its way; sway is asked on a thread of the object's own.
    bool raise(const ActivatedWindow &window) override;

    // Called on that thread when a request has ended. Set before the first raise.
    void setFinishedHandler(std::function<void(CompositorRaiseResult)> handler)
    {
        finished_ = std::move(handler);
    }

    // The whole request, waiting on sway no later than `deadline`.
    static CompositorRaiseResult raiseNow(const QString &socketPath, const ActivatedWindow &window,
                                          QDeadlineTimer deadline);
    // The views (windows of programs) in a reply to get_tree.
    static std::vector<CompositorWindow> viewsOf(const QJsonObject &tree);

private:
    QString socketPath_;
    std::function<void(CompositorRaiseResult)> finished_;
    BackgroundWorker worker_; // last: joined before the rest goes
};

} // namespace pelorin
