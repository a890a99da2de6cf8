#pragma once

#include "core/host/BrowserWindowRaise.h"
#include "platform/linux/wayland/CompositorWindows.h"
#include "platform/linux/wayland/KWinScripts.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

namespace pelorin {

// Asks KWin to activate a browser's window. KWin keeps focus from programs that ask for it, but
// its scripts may hand it to any window: a small script, loaded and run through KWin's D-Bus
// scripting service, picks the window and activates it. The process or the application id, and the
// title, reach the script as JSON literals only, from a file of the user's alone. Every call is
// asynchronous and ends on the main thread.
class KWinWindowRaise final : public BrowserWindowRaise {
public:
    // `bus` is the session's; `runtimeFolder` ($XDG_RUNTIME_DIR) holds each script while KWin
    // reads it.
    KWinWindowRaise(QDBusConnection bus, QString runtimeFolder);
    KWinWindowRaise(const KWinWindowRaise &) = delete;
    KWinWindowRaise &operator=(const KWinWindowRaise &) = delete;

    // True once the script is written and KWin asked to load it.
    bool raise(const ActivatedWindow &window) override;

    // Called on the main thread when a request has ended. `raised`: KWin ran the script; which
    // window it found, if any, only KWin knows.
    void setFinishedHandler(std::function<void(CompositorRaiseResult)> handler)
    {
        finished_ = std::move(handler);
    }

    // The script that activates the browser's window titled as the tab, by the rule of
    // findActivatedWindow.
    static QByteArray scriptFor(const ActivatedWindow &window);

private:
    KWinScripts scripts_;
    std::function<void(CompositorRaiseResult)> finished_;
};

} // namespace pelorin
