#pragma once

#include "script/ScriptApplicationResolver.h"

namespace pelorin {

// Resolves `tell application id "…"` to the running browser with that bundle identifier; a browser
// that is not running resolves to nothing.
class BridgeApplicationResolver final : public ScriptApplicationResolver {
public:
    std::shared_ptr<ScriptableApplication> resolve(const QString &bundleID) override;

    // Gives the shared script runner an engine that reaches the browsers through the bridge.
    static void installShared();
};

} // namespace pelorin
