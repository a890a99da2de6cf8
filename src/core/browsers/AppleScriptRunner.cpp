#include "core/browsers/AppleScriptRunner.h"

#include "core/Log.h"
#include "core/SerialQueue.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPromise>
#include <exception>

namespace pelorin {

// Touched only on the queue.
struct AppleScriptRunner::State {
    std::shared_ptr<ScriptHost> host;
    // Keyed by the source itself, so two texts can never share an entry.
    QHash<QString, std::shared_ptr<ScriptObject>> cache;
};

namespace {

// The one queue of every runner. Never destroyed, so work submitted late still has a thread.
SerialQueue &queue()
{
    static SerialQueue *const instance = [] {
        auto *made = new SerialQueue;
        made->pool()->setObjectName(QStringLiteral("org.pelorin.Pelorin.applescript"));
        return made;
    }();
    return *instance;
}

} // namespace

AppleScriptRunner &AppleScriptRunner::shared()
{
    static AppleScriptRunner *const instance = new AppleScriptRunner;
    return *instance;
}

AppleScriptRunner::AppleScriptRunner(std::shared_ptr<ScriptHost> host)
    : state_(std::make_shared<State>())
{
    state_->host = std::move(host);
}

void AppleScriptRunner::installHost(std::shared_ptr<ScriptHost> host)
{
    queue().run([state = state_, host = std::move(host)]() mutable {
        if (!state->host)
            state->host = std::move(host);
    });
}

QFuture<ScriptDescriptorPointer> AppleScriptRunner::run(const QString &source,
                                                        const QString &bundleID) const
{
    QElapsedTimer timer;
    timer.start();
    LOG_INFO(Log::applescript(), QStringLiteral("▶ run start bundleID=") + bundleID +
                                     QStringLiteral(" source=") + source);

    auto promise = std::make_shared<QPromise<ScriptDescriptorPointer>>();
    QFuture<ScriptDescriptorPointer> future = promise->future();
    promise->start();
    queue().run([state = state_, promise, source, bundleID, timer] {
        try {
            const std::shared_ptr<ScriptObject> script = compiled(*state, source, bundleID);
            std::optional<ScriptErrorInfo> errorInfo;
            const ScriptDescriptorPointer result = script->execute(errorInfo);
            // A host that answers neither a result nor an error has failed all the same.
            if (errorInfo || !result)
                throw mapError(errorInfo.value_or(ScriptErrorInfo{}), bundleID);
            LOG_INFO(Log::applescript(),
                     QStringLiteral("✔ run ok bundleID=") + bundleID + QStringLiteral(" items=") +
                         QString::number(result->numberOfItems()) + u' ' +
                         QString::number(timer.elapsed()) + QStringLiteral("ms"));
            promise->addResult(result);
        } catch (const TabProviderError &error) {
            LOG_ERROR(Log::applescript(), QStringLiteral("✘ run FAIL bundleID=") + bundleID + u' ' +
                                              QString::number(timer.elapsed()) +
                                              QStringLiteral("ms error=") +
                                              error.debugDescription());
            promise->setException(std::make_exception_ptr(error));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

TabProviderError AppleScriptRunner::mapError(const ScriptErrorInfo &errorInfo,
                                             const QString &bundleID)
{
    const auto text = [&](const QString &key, const QString &fallback) {
        const QVariant value = errorInfo.value(key);
        return value.typeId() == QMetaType::QString ? value.toString() : fallback;
    };
    const QVariant number = errorInfo.value(ScriptErrorKey::number);
    qint64 code = 0;
    switch (number.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        code = number.toLongLong();
        break;
    default:
        break;
    }
    const QString message = text(ScriptErrorKey::message, QStringLiteral("unknown"));
    const QString brief = text(ScriptErrorKey::briefMessage, {});
    const QString app = text(ScriptErrorKey::appName, {});
    LOG_ERROR(Log::applescript(),
              QStringLiteral("AppleScript error bundleID=") + bundleID + QStringLiteral(" code=") +
                  QString::number(code) + QStringLiteral(" message=") + message +
                  QStringLiteral(" brief=") + brief + QStringLiteral(" app=") + app);
    switch (code) {
    case -1743:
    case -1744:
    case 1002:
    case -10004:
        return TabProviderError::notAuthorized(bundleID);
    default:
        return TabProviderError::scriptFailed(bundleID, message + QStringLiteral(" (") +
                                                            QString::number(code) + u')');
    }
}

std::shared_ptr<ScriptObject> AppleScriptRunner::compiled(State &state, const QString &source,
                                                          const QString &bundleID)
{
    if (const auto found = state.cache.constFind(source); found != state.cache.cend())
        return *found;
    std::shared_ptr<ScriptObject> script =
        state.host ? std::shared_ptr<ScriptObject>(state.host->createScript(source)) : nullptr;
    if (!script) {
        LOG_FAULT(Log::applescript(),
                  QStringLiteral("could not instantiate NSAppleScript for ") + bundleID);
        throw TabProviderError::scriptFailed(bundleID,
                                             QStringLiteral("could not instantiate NSAppleScript"));
    }
    std::optional<ScriptErrorInfo> errorInfo;
    // A failure without a reason is taken as success, as the host's own callers do.
    if (!script->compile(errorInfo) && errorInfo)
        throw mapError(*errorInfo, bundleID);
    state.cache.insert(source, script);
    LOG_DEBUG(Log::applescript(), QStringLiteral("compiled+cached script for ") + bundleID);
    return script;
}

} // namespace pelorin
