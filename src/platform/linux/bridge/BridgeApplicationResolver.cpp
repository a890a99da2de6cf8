/*
 * Resolves a bundle ID to a new scriptable application for a running browser that uses the bridge.
 */
#include "platform/linux/bridge/BridgeApplicationResolver.h"

#include "core/browsers/BrowserKind.h"
#include "core/browsers/BrowserPresence.h"
#include "platform/linux/bridge/BridgeScriptableApplication.h"

namespace pelorin {

BridgeApplicationResolver::BridgeApplicationResolver(const Workspace &workspace)
    : workspace_(workspace)
{
}

std::shared_ptr<ScriptableApplication> BridgeApplicationResolver::resolve(const QString &bundleID)
{
    const std::optional<BrowserKind> browser = BrowserKind::fromBundleID(bundleID);
    // An unknown ID must be ruled out first, since the other two tests dereference the optional.
    if (!browser || !browser->usesBridge() || !BrowserPresence::isRunning(*browser, workspace_))
        return nullptr;
    return std::make_shared<BridgeScriptableApplication>(*browser);
}

} // namespace pelorin
