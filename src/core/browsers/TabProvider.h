#pragma once

#include "core/browsers/ActivatedWindow.h"
#include "core/browsers/BrowserKind.h"
#include "core/browsers/BrowserPresence.h"
#include "core/browsers/Tab.h"
#include "core/browsers/TabProviderError.h"

#include <QFuture>
#include <QList>

namespace pelorin {

// The tab source of one browser. Both operations return at once; their futures fail with a
// TabProviderError, or are cancelled, when the browser cannot be asked.
class TabProvider {
public:
    virtual ~TabProvider() = default;

    virtual BrowserKind browser() const = 0;
    // Whether the browser is among the running applications (one reading serves every provider).
    virtual bool isRunning(const std::vector<RunningApplication> &running) const
    {
        return BrowserPresence::isRunning(browser(), running);
    }

    // Every open tab, window by window in window-list order, then in tab order.
    virtual QFuture<QList<Tab>> fetchTabs() = 0;
    // Brings the browser to the front with this tab selected and its window first; the answer
    // names that window when the browser says which it is.
    virtual QFuture<ActivatedWindow> activate(const Tab &tab) = 0;
    // Closes the tab in its browser. A tab that is no longer open counts as closed: what the user
    // asked for holds. By default the browser cannot be asked, and the future says so.
    virtual QFuture<void> close(const Tab &tab);
};

} // namespace pelorin
