#include "platform/linux/bridge/BridgeTabCloser.h"

#include "core/Log.h"
#include "platform/linux/bridge/BridgeTabRoute.h"

#include <QElapsedTimer>

namespace pelorin {

BridgeTabCloser::BridgeTabCloser(BridgeTimeouts timeouts)
    : timeouts_(timeouts)
{
    pool_.setObjectName(QStringLiteral("org.pelorin.Pelorin.bridge-closing"));
}

BridgeTabCloser::~BridgeTabCloser()
{
    pool_.waitForDone();
}

bool BridgeTabCloser::reaches(const Tab &tab) const
{
    return BridgeTabRoute::targetOf(tab).has_value();
}

QFuture<void> BridgeTabCloser::close(const Tab &tab)
{
    return BridgeTabRoute::runOn<void>(pool_, [this, tab] { closeNow(tab); });
}

void BridgeTabCloser::closeNow(const Tab &tab) const
{
    const std::optional<BridgeTabRoute::Target> target = BridgeTabRoute::targetOf(tab);
    if (!target)
        throw TabProviderError::invalidResponse(tab.browser.bundleID());
    QElapsedTimer took;
    took.start();
    const auto answer =
        BrowserBridge(tab.browser, timeouts_).close(target->window.hostPid, target->tabId);
    const auto *error = std::get_if<BridgeError>(&answer);
    // A host that has gone took its browser's tabs with it, as activation reads it too.
    if (error && error->kind != BridgeError::Kind::gone) {
        LOG_ERROR(Log::provider(), QStringLiteral("bridge close FAIL %1 host=%2 tab=%3: %4")
                                       .arg(tab.browser.rawValue())
                                       .arg(target->window.hostPid)
                                       .arg(target->tabId)
                                       .arg(error->message));
        throw BridgeTabRoute::providerError(tab.browser, *error);
    }
    const bool wasOpen = !error && std::get<BridgeClosed>(answer) == BridgeClosed::closed;
    LOG_INFO(Log::provider(), QStringLiteral("bridge close %1 host=%2 tab=%3 in %4 ms%5")
                                  .arg(tab.browser.rawValue())
                                  .arg(target->window.hostPid)
                                  .arg(target->tabId)
                                  .arg(took.elapsed())
                                  .arg(wasOpen ? QString() : QStringLiteral(" (no longer open)")));
}

} // namespace pelorin
