#include "platform/linux/BridgeApplicationResolver.h"

#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/BrowserKind.h"
#include "platform/linux/BridgeScriptableApplication.h"
#include "script/ScriptEngine.h"

namespace pelorin {

std::shared_ptr<ScriptableApplication> BridgeApplicationResolver::resolve(const QString &bundleID)
{
    const std::optional<BrowserKind> browser = BrowserKind::fromBundleID(bundleID);
    if (!browser || !browser->isChromiumFamily() || !browser->isRunning())
        return nullptr;
    return std::make_shared<BridgeScriptableApplication>(*browser);
}

void BridgeApplicationResolver::installShared()
{
    AppleScriptRunner::shared().installHost(
        std::make_shared<ScriptEngine>(std::make_shared<BridgeApplicationResolver>()));
}

} // namespace pelorin
