#include "platform/linux/bridge/BridgeTabActivator.h"

#include "core/Log.h"
#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/TabScripts.h"
#include "platform/linux/bridge/BridgeScriptableApplication.h"

#include <QElapsedTimer>
#include <QPromise>

namespace pelorin {

namespace {

struct Target {
    BridgeWindowID window;
    qint64 tabId = 0;
};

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

// The errors the script route gives for the same cases, so a user reads the same words.
TabProviderError providerError(BrowserKind browser, const BridgeError &error)
{
    const ScriptError scriptError =
        error.kind == BridgeError::Kind::gone
            ? ScriptError::withMessage(TabScripts::tabGoneNumber, TabScripts::tabGoneMessage())
            : BridgeScriptableApplication::scriptError(browser.displayName(), error);
    return AppleScriptRunner::mapError(scriptError.toErrorInfo(), browser.bundleID());
}

} // namespace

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
    return targetOf(tab).has_value();
}

QFuture<ActivatedWindow> BridgeTabActivator::activate(const Tab &tab)
{
    // Through a promise: QtConcurrent::run would hand on only QException's kind of exception.
    auto promise = std::make_shared<QPromise<ActivatedWindow>>();
    QFuture<ActivatedWindow> future = promise->future();
    promise->start();
    pool_.start([this, tab, promise] {
        try {
            promise->addResult(activateNow(tab));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

ActivatedWindow BridgeTabActivator::activateNow(const Tab &tab) const
{
    const std::optional<Target> target = targetOf(tab);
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
        throw providerError(tab.browser, *error);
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
