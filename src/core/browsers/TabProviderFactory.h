#pragma once

#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/TabProvider.h"

#include <memory>

namespace pelorin {

// The one rule for which provider serves a browser: the Chromium provider for the Chromium
// family, the Safari provider for Safari.
namespace TabProviderFactory {

std::shared_ptr<TabProvider> make(BrowserKind browser, const AppleScriptRunner &runner);

} // namespace TabProviderFactory

} // namespace pelorin
