#include "core/browsers/TabAggregator.h"

namespace pelorin {

// The browser providers are not part of this build yet; until they are, nothing is asked.
TabAggregator::ProviderList TabAggregator::defaultProviders()
{
    return {};
}

} // namespace pelorin
