#pragma once

#include "core/browsers/TabProviderError.h"
#include "core/host/ScriptHost.h"

#include <QFuture>
#include <QString>
#include <memory>

namespace pelorin {

// Runs the providers' scripts. Each browser (bundle identifier) has a serial lane of its own:
// one browser's scripts compile and run one at a time, in submission order, and never interleave,
// while a browser that is slow to answer holds up no other browser. Each lane keeps the most
// recently used compiled scripts, so the fetch scripts compile once while the activation scripts,
// which embed a tab's identifier, cannot grow memory without bound.
//
// Destroying the runner waits for the scripts already submitted; the host bounds how long one runs.
class AppleScriptRunner {
public:
    // Compiled scripts kept per browser.
    static constexpr int cachedScriptsPerBrowser = 32;

    explicit AppleScriptRunner(std::shared_ptr<ScriptHost> host);
    ~AppleScriptRunner();
    AppleScriptRunner(const AppleScriptRunner &) = delete;
    AppleScriptRunner &operator=(const AppleScriptRunner &) = delete;

    // Returns at once. The future gives the result descriptor, or fails with a TabProviderError;
    // the bundle identifier picks the lane and names the run in the log and the error (the script
    // itself names its target). Continuations attached with QtFuture::Launch::Sync run on the lane.
    QFuture<ScriptDescriptorPointer> run(const QString &source, const QString &bundleID) const;

    // The host's error map as the providers' error: notAuthorized for -1743, -1744, 1002 and
    // -10004, else scriptFailed with "message (code)".
    static TabProviderError mapError(const ScriptErrorInfo &errorInfo, const QString &bundleID);

private:
    class Lane;
    Lane &lane(const QString &bundleID) const;

    struct Lanes;
    std::shared_ptr<ScriptHost> host_;
    std::unique_ptr<Lanes> lanes_;
};

} // namespace pelorin
