#pragma once

#include "core/host/Workspace.h"
#include "script/ScriptApplicationResolver.h"

namespace pelorin {

// Resolves `tell application id "…"` to the running browser with that bundle identifier; a browser
// that is not running resolves to nothing.
class BridgeApplicationResolver final : public ScriptApplicationResolver {
public:
    // Whether a browser runs is asked of `workspace`.
    explicit BridgeApplicationResolver(const Workspace &workspace);

    std::shared_ptr<ScriptableApplication> resolve(const QString &bundleID) override;

private:
    const Workspace &workspace_;
};

} // namespace pelorin
