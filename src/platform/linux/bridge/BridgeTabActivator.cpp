#include "platform/linux/bridge/BridgeTabActivator.h"

#include "core/Log.h"
#include "platform/linux/bridge/BridgeTabRoute.h"

#include <QElapsedTimer>

namespace pelorin {

BridgeTabActivator::BridgeTabActivator(BridgeTimeouts timeouts)
    : timeouts_(timeouts)
{
    pool_.setObjectName(QStringLiteral("org.pelorin.Pelorin.bridge-activation"));
}

BridgeTabActivator::~BridgeTabActivator()
{
    pool_.waitForDone();
}

bool BridgeTabActivator::reaches(const Tab &tab) const
{
    return BridgeTabRoute::targetOf(tab).has_value();
}

QFuture<ActivatedWindow> BridgeTabActivator::activate(const Tab &tab)
{
    return BridgeTabRoute::runOn<ActivatedWindow>(pool_, [this, tab] { return activateNow(tab); });
}

ActivatedWindow BridgeTabActivator::activateNow(const Tab &tab) const
{
    const std::optional<BridgeTabRoute::Target> target = BridgeTabRoute::targetOf(tab);
    if (!target)
        throw TabProviderError::invalidResponse(tab.browser.bundleID());
    QElapsedTimer took;
    took.start();
    const auto answer =
        BrowserBridge(tab.browser, timeouts_).activate(target->window.hostPid, target->tabId);
    if (const auto *error = std::get_if<BridgeError>(&answer)) {
        LOG_ERROR(Log::provider(), QStringLiteral("bridge activate FAIL %1 host=%2 tab=%3: %4")
                                       .arg(tab.browser.rawValue())
                                       .arg(target->window.hostPid)
                                       .arg(target->tabId)
                                       .arg(error->message));
        throw BridgeTabRoute::providerError(tab.browser, *error);
    }
    const BridgeActivation &activated = std::get<BridgeActivation>(answer);
    LOG_INFO(Log::provider(), QStringLiteral("bridge activate %1 host=%2 tab=%3 in %4 ms")
                                  .arg(tab.browser.rawValue())
                                  .arg(target->window.hostPid)
                                  .arg(target->tabId)
                                  .arg(took.elapsed()));
    return ActivatedWindow{activated.window.text(), activated.title, activated.browserPid,
                           activated.browserAppID};
}

} // namespace pelorin
