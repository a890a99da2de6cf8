#pragma once

#include "core/host/ScriptHost.h"
#include "script/ScriptApplicationResolver.h"

#include <memory>

namespace pelorin {

// The scripting host on Linux: compiles and runs the AppleScript subset the tab providers use.
// The applications that `tell application id` names come from the resolver.
class ScriptEngine final : public ScriptHost {
public:
    explicit ScriptEngine(std::shared_ptr<ScriptApplicationResolver> resolver);

    // Never nullptr: every text can be taken (it may still fail to compile).
    std::unique_ptr<ScriptObject> createScript(const QString &source) override;

private:
    std::shared_ptr<ScriptApplicationResolver> resolver_;
};

} // namespace pelorin
