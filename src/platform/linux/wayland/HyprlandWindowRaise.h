#pragma once

#include "core/host/BrowserWindowRaise.h"
#include "platform/linux/wayland/BackgroundWorker.h"
#include "platform/linux/wayland/CompositorWindows.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace pelorin {

// Asks Hyprland, through its control socket, to focus a browser's window. Each request is one
// connection: Hyprland answers and closes. Only the window's address, read back from Hyprland
// and checked to be a number, goes into the command.
class HyprlandWindowRaise final : public BrowserWindowRaise {
public:
    // The first of `socketPaths` that exists is Hyprland's.
    explicit HyprlandWindowRaise(QStringList socketPaths);

    // Where this session's Hyprland listens: under the runtime folder since Hyprland 0.40, under
    // /tmp before. Empty without a well-formed instance signature.
    static QStringList socketPathsFor(const QProcessEnvironment &environment);

    // True once the request is on its way; Hyprland is asked on a thread of the object's own.
    bool raise(const ActivatedWindow &window) override;

    // Called on that thread when a request has ended. Set before the first raise.
    void setFinishedHandler(std::function<void(CompositorRaiseResult)> handler)
    {
        finished_ = std::move(handler);
    }

    // The whole request, waiting on Hyprland no later than `deadline`.
    static CompositorRaiseResult raiseNow(const QStringList &socketPaths,
                                          const ActivatedWindow &window, QDeadlineTimer deadline);
    // The windows in a reply to j/clients; nothing when it is not that.
    static std::optional<std::vector<CompositorWindow>> windowsOf(const QByteArray &reply);

private:
    QStringList socketPaths_;
    std::function<void(CompositorRaiseResult)> finished_;
    BackgroundWorker worker_; // last: joined before the rest goes
};

} // namespace pelorin
