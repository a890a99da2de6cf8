#pragma once

#include "core/browsers/TabFetchResult.h"
#include "core/browsers/TabProvider.h"

#include "core/SerialQueue.h"
#include "core/host/Workspace.h"

#include <QFuture>
#include <QList>
#include <QMutex>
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
// fails as a whole: a browser that fails adds one failure entry. Each call starts on its own
// executor, one at a time; the answers are merged where they arrive. It keeps nothing between
// calls but the calls in flight, which its destructor waits for (the providers bound how long a
// browser may take).
class TabAggregator {
public:
    using ProviderList = std::vector<std::shared_ptr<TabProvider>>;

    // Which browsers run is asked of `workspace`, once per fetch.
    TabAggregator(const Workspace &workspace, ProviderList providers);
    ~TabAggregator();
    TabAggregator(const TabAggregator &) = delete;
    TabAggregator &operator=(const TabAggregator &) = delete;

    const ProviderList &providers() const { return providers_; }

    QFuture<TabFetchResult> fetchAll();

    // Asks one provider; never fails: a cancelled or failed request becomes a failure outcome.
    static QFuture<ProviderOutcome> fetch(const std::shared_ptr<TabProvider> &provider);

    // The serial executor on which this aggregator starts its calls, one at a time.
    QThreadPool *executor() { return executor_.pool(); }

private:
    const Workspace &workspace_;
    const ProviderList providers_;
    SerialQueue executor_;
    QMutex inflightLock_; // guards only the list below
    QList<QFuture<TabFetchResult>> inflight_;
};

} // namespace pelorin
