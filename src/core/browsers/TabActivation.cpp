#include "core/browsers/TabActivation.h"

#include "core/browsers/TabProviderError.h"

namespace pelorin {

QString TabActivation::failureDescription() const
{
    if (outcome != Outcome::failed || !error)
        return {};
    return TabProviderError::describe(
        error, QStringLiteral("The browser could not bring the tab to the front."));
}

} // namespace pelorin
