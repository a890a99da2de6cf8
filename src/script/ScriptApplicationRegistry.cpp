#include "script/ScriptApplicationRegistry.h"

namespace pelorin {

ScriptApplicationRegistry::ScriptApplicationRegistry(
    std::shared_ptr<ScriptApplicationResolver> fallback)
    : fallback_(std::move(fallback))
{
}

void ScriptApplicationRegistry::add(const QString &bundleID,
                                    std::shared_ptr<ScriptableApplication> application)
{
    const QMutexLocker lock(&mutex_);
    applications_.insert(bundleID.toLower(), std::move(application));
}

void ScriptApplicationRegistry::remove(const QString &bundleID)
{
    const QMutexLocker lock(&mutex_);
    applications_.remove(bundleID.toLower());
}

std::shared_ptr<ScriptableApplication> ScriptApplicationRegistry::resolve(const QString &bundleID)
{
    {
        const QMutexLocker lock(&mutex_);
        if (const auto found = applications_.constFind(bundleID.toLower());
            found != applications_.cend())
            return *found;
    }
    return fallback_ ? fallback_->resolve(bundleID) : nullptr;
}

} // namespace pelorin
