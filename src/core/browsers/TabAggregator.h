#pragma once

#include "core/browsers/TabFetchResult.h"
#include "core/browsers/TabProvider.h"

#include <QFuture>
#include <QThreadPool>
#include <memory>
#include <variant>
#include <vector>

namespace pelorin {

struct ProviderSuccess {
    BrowserKind browser = BrowserKind::safari;
    QList<Tab> tabs;
};

// What asking one provider gave: its tabs, or why there are none.
using ProviderOutcome = std::variant<ProviderSuccess, TabFetchFailure>;

// Asks every running browser for its tabs at once and merges the answers in catalogue order. Never
// fails as a whole: a browser that fails adds one failure entry. Its work runs one call at a time
// on its own executor; it keeps nothing between calls.
class TabAggregator {
public:
    using ProviderList = std::vector<std::shared_ptr<TabProvider>>;

    explicit TabAggregator(ProviderList providers);

    // One provider per browser of the catalogue, in catalogue order, on the shared script runner.
    static ProviderList defaultProviders();

    const ProviderList &providers() const { return providers_; }

    QFuture<TabFetchResult> fetchAll() const;

    // Asks one provider; never fails: a cancelled or failed request becomes a failure outcome.
    static QFuture<ProviderOutcome> fetch(const std::shared_ptr<TabProvider> &provider);

    // The serial executor on which every aggregator does its work, one task at a time.
    static QThreadPool *executor();

private:
    const ProviderList providers_;
};

} // namespace pelorin
