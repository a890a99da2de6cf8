#pragma once

#include "core/browsers/TabActivation.h"
#include "core/browsers/TabAggregator.h"
#include "core/browsers/TabClosing.h"
#include "core/browsers/TabFetchResult.h"
#include "core/host/BrowserWindowRaise.h"

#include <QFuture>
#include <QObject>
#include <optional>

namespace pelorin {

// The tabs a user searches and the one way to bring a chosen tab to the front, for the panel and
// the command line alike. It keeps the last good listing: a refresh replaces it, except that the
// tabs of a browser that failed this time stay from the listing before (a busy browser does not
// empty the panel). Refreshes do not pile up: one asked for while another runs is that one.
// Lives on the thread that made it, whose event loop receives the refreshes.
class TabSession final : public QObject {
    Q_OBJECT
public:
    explicit TabSession(TabAggregator &aggregator, QObject *parent = nullptr);

    // The last listing, merged as above; nothing before the first refresh finished.
    const std::optional<TabFetchResult> &tabs() const { return tabs_; }
    bool isRefreshing() const { return refreshing_; }

    // Lists every browser's tabs unless a listing is under way; `refreshed` follows.
    void refresh();

    // Asks the tab's browser to close it. Never fails: how it ended is the value, which arrives
    // through this session's thread. A closed tab leaves tabs() at once, without a refresh.
    QFuture<TabClosing> close(const Tab &tab);

    // Where the desktop lets Pelorin raise a browser's window for it: after each activation the
    // window the browser named is raised on this session's thread. Without one, the browser's
    // own focus request stands alone (the command line opens no display).
    void raiseWindowsWith(BrowserWindowRaise &raise) { raise_ = &raise; }

    // Asks the tab's browser to bring it to the front. Never fails: how it ended is the value.
    // The future finishes on whichever thread the browser answered; it needs no event loop.
    QFuture<TabActivation> activate(const Tab &tab);
    // The same for the tab with this identity in a fresh listing of every browser.
    QFuture<TabActivation> activate(const QString &tabID);

    // The listing after a refresh: the fresh tabs, then the last tabs of each browser that
    // failed this time. Failures are the fresh ones only.
    static TabFetchResult merge(const TabFetchResult &fresh,
                                const std::optional<TabFetchResult> &last);

signals:
    // A refresh finished and tabs() holds its merged listing; `fresh` is what the browsers said.
    void refreshed(const pelorin::TabFetchResult &fresh);

private:
    void refreshDone(const TabFetchResult &fresh);
    void forget(const Tab &closed);

    TabAggregator &aggregator_;
    BrowserWindowRaise *raise_ = nullptr;
    std::optional<TabFetchResult> tabs_;
    bool refreshing_ = false;
};

} // namespace pelorin
