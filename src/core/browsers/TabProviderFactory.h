#pragma once

#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/ChromiumTabProvider.h"
#include "core/browsers/TabAggregator.h"
#include "core/browsers/TabProvider.h"

#include <memory>

namespace pelorin {

// The one rule for which provider serves a browser: the Chromium provider for the Chromium
// family, the Safari provider for Safari; all of them on one runner, Google Chrome's windows
// named by the profile lookup.
class TabProviderFactory {
public:
    explicit TabProviderFactory(
        const AppleScriptRunner &runner,
        ChromiumTabProvider::ProfileLookup chromeProfiles = ChromiumTabProvider::noProfiles);

    std::shared_ptr<TabProvider> make(BrowserKind browser) const;

    // Safari first, then one provider per Chromium-family browser, in catalogue order.
    TabAggregator::ProviderList defaultProviders() const;

private:
    const AppleScriptRunner &runner_;
    ChromiumTabProvider::ProfileLookup chromeProfiles_;
};

} // namespace pelorin
