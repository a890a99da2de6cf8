#pragma once

#include "script/ScriptApplicationResolver.h"

#include <QHash>
#include <QMutex>
#include <QString>

namespace pelorin {

// A resolver over a table of applications the caller fills in: simulated browsers in tests and
// `pelorin-ctl script --simulate`. Bundle identifiers match ignoring case, as on macOS.
// Thread-safe, so scripts may run while the table changes. An optional fallback answers bundle
// identifiers the table does not hold.
class ScriptApplicationRegistry final : public ScriptApplicationResolver {
public:
    explicit ScriptApplicationRegistry(std::shared_ptr<ScriptApplicationResolver> fallback = {});

    void add(const QString &bundleID, std::shared_ptr<ScriptableApplication> application);
    void remove(const QString &bundleID);

    std::shared_ptr<ScriptableApplication> resolve(const QString &bundleID) override;

private:
    std::shared_ptr<ScriptApplicationResolver> fallback_;
    QMutex mutex_;
    QHash<QString, std::shared_ptr<ScriptableApplication>> applications_;
};

} // namespace pelorin
