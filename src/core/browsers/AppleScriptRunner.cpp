#include "core/browsers/AppleScriptRunner.h"

#include "core/Log.h"
#include "core/SerialQueue.h"

#include <QCache>
#include <QElapsedTimer>
#include <QMutex>
#include <QPromise>
#include <exception>
#include <map>

namespace pelorin {

// One browser's queue and its compiled scripts; the cache is touched only on the queue.
class AppleScriptRunner::Lane {
public:
    Lane(ScriptHost *host, const QString &bundleID)
        : host_(host)
    {
        cache_.setMaxCost(cachedScriptsPerBrowser);
        queue_.pool()->setObjectName(QStringLiteral("org.pelorin.Pelorin.applescript.") + bundleID);
    }

    SerialQueue &queue() { return queue_; }

    // The cached script, or a newly compiled one that is then cached.
    std::shared_ptr<ScriptObject> compiled(const QString &source, const QString &bundleID)
    {
        if (const std::shared_ptr<ScriptObject> *found = cache_.object(source))
            return *found;
        std::shared_ptr<ScriptObject> script =
            host_ ? std::shared_ptr<ScriptObject>(host_->createScript(source)) : nullptr;
        if (!script) {
            LOG_FAULT(Log::applescript(),
                      QStringLiteral("could not instantiate NSAppleScript for ") + bundleID);
            throw TabProviderError::scriptFailed(
                bundleID, QStringLiteral("could not instantiate NSAppleScript"));
        }
        std::optional<ScriptErrorInfo> errorInfo;
        // A failure without a reason is taken as success, as the host's own callers do.
        if (!script->compile(errorInfo) && errorInfo)
            throw mapError(*errorInfo, bundleID);
        cache_.insert(source, new std::shared_ptr<ScriptObject>(script));
        LOG_DEBUG(Log::applescript(), QStringLiteral("compiled+cached script for ") + bundleID);
        return script;
    }

private:
    ScriptHost *host_;
    // Least recently used scripts go first; keyed by the source itself, so two texts never share.
    QCache<QString, std::shared_ptr<ScriptObject>> cache_;
    // Declared last: destroyed first, it waits for the queued work that uses the cache.
    SerialQueue queue_;
};

// Lanes are made on first use and live as long as the runner; the lock guards only the map.
struct AppleScriptRunner::Lanes {
    QMutex lock;
    std::map<QString, std::unique_ptr<Lane>> byBundleID;
};

AppleScriptRunner::AppleScriptRunner(std::shared_ptr<ScriptHost> host)
    : host_(std::move(host))
    , lanes_(std::make_unique<Lanes>())
{
}

// Every lane finishes its submitted work before the host goes.
AppleScriptRunner::~AppleScriptRunner() = default;

AppleScriptRunner::Lane &AppleScriptRunner::lane(const QString &bundleID) const
{
    const QMutexLocker locker(&lanes_->lock);
    std::unique_ptr<Lane> &lane = lanes_->byBundleID[bundleID];
    if (!lane)
        lane = std::make_unique<Lane>(host_.get(), bundleID);
    return *lane;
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
    Lane &target = lane(bundleID);
    target.queue().run([&target, promise, source, bundleID, timer] {
        try {
            const std::shared_ptr<ScriptObject> script = target.compiled(source, bundleID);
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

} // namespace pelorin
