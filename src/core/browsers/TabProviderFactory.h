#pragma once

#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/ChromiumTabProvider.h"
#include "core/browsers/TabAggregator.h"
#include "core/browsers/TabProvider.h"

#include <memory>

namespace pelorin {

// The one rule for which provider serves a browser: the Chromium provider for the Chromium
// family, the Safari provider for Safari, and the Chromium provider again for Firefox, which our
// bridge scripts with the same object model under its own identity; all of them on one runner,
// Google Chrome's windows (only) named by the profile lookup, the Chromium provider's tabs
// activated directly wherever the tab activator reaches them and closed by the tab closer.
class TabProviderFactory {
public:
    // `tabActivator` and `tabCloser`, when given, must outlive the providers.
    explicit TabProviderFactory(
        const AppleScriptRunner &runner,
        ChromiumTabProvider::ProfileLookup chromeProfiles = ChromiumTabProvider::noProfiles,
        TabActivator *tabActivator = nullptr, TabCloser *tabCloser = nullptr);

    std::shared_ptr<TabProvider> make(BrowserKind browser) const;

    // One provider per browser, in catalogue order: Safari, the Chromium family, Firefox.
    TabAggregator::ProviderList defaultProviders() const;

private:
    const AppleScriptRunner &runner_;
    ChromiumTabProvider::ProfileLookup chromeProfiles_;
    TabActivator *tabActivator_;
    TabCloser *tabCloser_;
};

} // namespace pelorin
