#pragma once

#include "core/browsers/ActivatedWindow.h"
#include "core/browsers/Tab.h"

#include <QFuture>

namespace pelorin {

// Brings a tab forward in one exchange with the browser connection it was listed through,
// instead of by script: the tab becomes its window's active tab and the window takes the focus.
// Only tabs whose identifiers name such a connection can be reached this way.
class TabActivator {
public:
    virtual ~TabActivator() = default;

    // Whether the tab's identifiers name a connection of this activator's kind (the connection
    // may have gone since; activate() then says the tab is no longer open).
    virtual bool reaches(const Tab &tab) const = 0;
    // Returns at once. The future fails with a TabProviderError, as a provider's does.
    virtual QFuture<ActivatedWindow> activate(const Tab &tab) = 0;
};

} // namespace pelorin
