#include "platform/linux/bridge/BridgeTabRoute.h"

#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/TabScripts.h"
#include "platform/linux/bridge/BridgeScriptableApplication.h"

namespace pelorin::BridgeTabRoute {

std::optional<Target> targetOf(const Tab &tab)
{
    if (!tab.browser.usesBridge() || !tab.windowID || !tab.tabID)
        return std::nullopt;
    const std::optional<BridgeWindowID> window = BridgeWindowID::parse(*tab.windowID);
    bool ok = false;
    const qint64 tabId = tab.tabID->toLongLong(&ok);
    // Identifiers travel as JSON numbers: whole numbers a double holds exactly.
    if (!window || !ok || tabId < 0 || tabId > (qint64(1) << 53))
        return std::nullopt;
    return Target{*window, tabId};
}

TabProviderError providerError(BrowserKind browser, const BridgeError &error)
{
    const ScriptError scriptError =
        error.kind == BridgeError::Kind::gone
            ? ScriptError::withMessage(TabScripts::tabGoneNumber, TabScripts::tabGoneMessage())
            : BridgeScriptableApplication::scriptError(browser.displayName(), error);
    return AppleScriptRunner::mapError(scriptError.toErrorInfo(), browser.bundleID());
}

} // namespace pelorin::BridgeTabRoute
