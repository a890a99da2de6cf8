#include "core/browsers/TabClosing.h"

#include "core/browsers/TabProviderError.h"

namespace pelorin {

QString TabClosing::failureDescription() const
{
    if (!error)
        return {};
    return TabProviderError::describe(
        error, QStringLiteral("%1 could not close the tab.").arg(tab.browser.displayName()));
}

} // namespace pelorin
