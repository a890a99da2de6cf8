#pragma once

#include "core/browsers/BrowserKind.h"
#include "core/browsers/TabProviderError.h"

namespace pelorin {

// A browser whose tabs could not be read, and why.
struct TabFetchFailure {
    BrowserKind browser;
    TabProviderError error;

    friend bool operator==(const TabFetchFailure &, const TabFetchFailure &) = default;
};

} // namespace pelorin
