#pragma once

#include "core/browsers/Tab.h"
#include "core/browsers/TabProviderError.h"
#include "platform/linux/bridge/BrowserBridge.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <type_traits>

// What the direct routes to a listed tab (activating it, closing it) share: which host and tab
// its identifiers name, the words of a failure, and the thread a request waits on.
namespace pelorin::BridgeTabRoute {

struct Target {
    BridgeWindowID window; // its host and its window there
    qint64 tabId = 0;
};

// Nothing unless the tab was listed through a bridge: a browser the bridge reaches, a window
// identifier "<host pid>.<window id>", and a tab id JSON carries exactly.
std::optional<Target> targetOf(const Tab &tab);

// A failed request in the words the script route gives for the same case, so a user reads the
// same: a tab or a host that has gone says the tab is no longer open.
TabProviderError providerError(BrowserKind browser, const BridgeError &error);

// Runs `work` on `pool`; the future has its result, or what it threw. Through a promise:
// QtConcurrent::run would hand on only QException's kind of exception.
template <typename T, typename Work> QFuture<T> runOn(QThreadPool &pool, Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace pelorin::BridgeTabRoute
