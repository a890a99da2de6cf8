#include "core/browsers/TabProviderFactory.h"

#include "core/browsers/ChromiumTabProvider.h"
#include "core/browsers/SafariTabProvider.h"
#include "core/browsers/TabAggregator.h"

namespace pelorin {

std::shared_ptr<TabProvider> TabProviderFactory::make(BrowserKind browser,
                                                      const AppleScriptRunner &runner)
{
    if (browser.isChromiumFamily())
        return std::make_shared<ChromiumTabProvider>(browser, runner);
    return std::make_shared<SafariTabProvider>(runner);
}

// Safari first, then one provider per Chromium-family browser in catalogue order, all on the one
// shared script runner.
TabAggregator::ProviderList TabAggregator::defaultProviders()
{
    ProviderList providers;
    for (BrowserKind browser : BrowserKind::allCases())
        providers.push_back(TabProviderFactory::make(browser, AppleScriptRunner::shared()));
    return providers;
}

} // namespace pelorin
