#pragma once

#include "script/ScriptableApplication.h"

#include <QString>
#include <memory>

namespace pelorin {

// Finds the application `tell application id "…"` names. Asked once per tell block execution,
// from the thread the script runs on.
class ScriptApplicationResolver {
public:
    virtual ~ScriptApplicationResolver() = default;

    // The running application with that bundle identifier, or nullptr when none runs.
    virtual std::shared_ptr<ScriptableApplication> resolve(const QString &bundleID) = 0;
};

} // namespace pelorin
