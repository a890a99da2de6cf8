#pragma once

#include "core/host/TabCloser.h"
#include "platform/linux/bridge/BrowserBridge.h"

#include <QThreadPool>

namespace pelorin {

// Closes a tab listed through the browser bridge with one `close` request to the native host it
// came through, named by its window identifier ("<host pid>.<window id>"). A tab that is no
// longer open, or whose host has gone with its browser, counts as closed. The requests wait on
// sockets on threads of their own; the destructor waits for those under way, which end within the
// command deadline.
class BridgeTabCloser final : public TabCloser {
public:
    explicit BridgeTabCloser(BridgeTimeouts timeouts = {});
    ~BridgeTabCloser() override;
    BridgeTabCloser(const BridgeTabCloser &) = delete;
    BridgeTabCloser &operator=(const BridgeTabCloser &) = delete;

    bool reaches(const Tab &tab) const override;
    QFuture<void> close(const Tab &tab) override;

    // The same exchange, on the caller's thread. Throws a TabProviderError worded as the bridge's
    // other errors are: the browser by name and what to do.
    void closeNow(const Tab &tab) const;

private:
    BridgeTimeouts timeouts_;
    QThreadPool pool_;
};

} // namespace pelorin
