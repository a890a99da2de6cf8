#pragma once

#include "core/host/TabActivator.h"
#include "platform/linux/bridge/BrowserBridge.h"

#include <QThreadPool>

namespace pelorin {

// Activates a tab listed through the browser bridge with one `activate` request to the native
// host it came through, named by its window identifier ("<host pid>.<window id>"). The requests
// wait on sockets on threads of their own; the destructor waits for those under way, which end
// within the command deadline.
class BridgeTabActivator final : public TabActivator {
public:
    explicit BridgeTabActivator(BridgeTimeouts timeouts = {});
    ~BridgeTabActivator() override;
    BridgeTabActivator(const BridgeTabActivator &) = delete;
    BridgeTabActivator &operator=(const BridgeTabActivator &) = delete;

    bool reaches(const Tab &tab) const override;
    QFuture<ActivatedWindow> activate(const Tab &tab) override;

    // The same exchange, on the caller's thread: for timing one activation from start to end.
    // Throws a TabProviderError, with the same texts as the script route for the same cases.
    ActivatedWindow activateNow(const Tab &tab) const;

private:
    BridgeTimeouts timeouts_;
    QThreadPool pool_;
};

} // namespace pelorin
