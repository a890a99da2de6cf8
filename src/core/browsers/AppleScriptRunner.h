#pragma once

#include "core/browsers/TabProviderError.h"
#include "core/host/ScriptHost.h"

#include <QFuture>
#include <QString>
#include <memory>

namespace pelorin {

// Runs the providers' scripts. Every compile and every run in the process happens on one serial
// queue, one at a time, in submission order; each distinct source is compiled once and kept.
class AppleScriptRunner {
public:
    // The runner of the process, created on first use and never destroyed. It has no host until
    // the application (or pelorin-ctl) installs the script engine.
    static AppleScriptRunner &shared();

    // A runner with its own cache and host, still on the one process-wide queue (for tests).
    explicit AppleScriptRunner(std::shared_ptr<ScriptHost> host = nullptr);
    AppleScriptRunner(const AppleScriptRunner &) = delete;
    AppleScriptRunner &operator=(const AppleScriptRunner &) = delete;

    // Gives the runner its host. Only the first host counts; the change is queued, so every run
    // submitted after this call sees it.
    void installHost(std::shared_ptr<ScriptHost> host);

    // Returns at once. The future gives the result descriptor, or fails with a TabProviderError;
    // the bundle identifier is only for the log and the error (the script names its target).
    QFuture<ScriptDescriptorPointer> run(const QString &source, const QString &bundleID) const;

    // The host's error map as the providers' error: notAuthorized for -1743, -1744, 1002 and
    // -10004, else scriptFailed with "message (code)".
    static TabProviderError mapError(const ScriptErrorInfo &errorInfo, const QString &bundleID);

private:
    struct State;
    // On the queue only: the cached script, or a newly compiled one that is then cached.
    static std::shared_ptr<ScriptObject> compiled(State &state, const QString &source,
                                                  const QString &bundleID);

    std::shared_ptr<State> state_;
};

} // namespace pelorin
