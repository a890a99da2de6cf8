#pragma once

#include "core/browsers/Tab.h"

#include <QFuture>

namespace pelorin {

// Closes a tab in one exchange with the browser connection it was listed through. Only tabs whose
// identifiers name such a connection can be reached this way.
class TabCloser {
public:
    virtual ~TabCloser() = default;

    // Whether the tab's identifiers name a connection of this closer's kind.
    virtual bool reaches(const Tab &tab) const = 0;
    // Returns at once. A tab that is no longer open counts as closed. The future fails with a
    // TabProviderError, as a provider's does.
    virtual QFuture<void> close(const Tab &tab) = 0;
};

} // namespace pelorin
