#include "core/browsers/TabProviderFactory.h"

#include "core/browsers/SafariTabProvider.h"

namespace pelorin {

TabProviderFactory::TabProviderFactory(const AppleScriptRunner &runner,
                                       ChromiumTabProvider::ProfileLookup chromeProfiles,
                                       TabActivator *tabActivator, TabCloser *tabCloser)
    : runner_(runner)
    , chromeProfiles_(std::move(chromeProfiles))
    , tabActivator_(tabActivator)
    , tabCloser_(tabCloser)
{
}

std::shared_ptr<TabProvider> TabProviderFactory::make(BrowserKind browser) const
{
    if (browser.usesBridge())
        return std::make_shared<ChromiumTabProvider>(browser, runner_, chromeProfiles_,
                                                     tabActivator_, tabCloser_);
    return std::make_shared<SafariTabProvider>(runner_);
}

TabAggregator::ProviderList TabProviderFactory::defaultProviders() const
{
    TabAggregator::ProviderList providers;
    for (BrowserKind browser : BrowserKind::allCases())
        providers.push_back(make(browser));
    return providers;
}

} // namespace pelorin
