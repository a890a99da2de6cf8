#pragma once

#include "support/BridgedChromium.h"

#include <functional>

namespace pelorin::bench {

// The URL of tab `tab` in window `window`.
using TabURL = std::function<QString(int window, int tab)>;

// Fills a bridged Chromium to `windows` windows of `tabsPerWindow` tabs each: the first window is
// the one it started with, whose first tab is the start page. False when the browser refuses.
bool openTabs(const test::BridgedChromium &browser, int windows, int tabsPerWindow,
              const TabURL &url);

// After opening hundreds of tabs, Chromium answers the first few dozen listings slowly (hundreds
// of ms); this returns once three listings in a row take no more than 1.5 times the fastest one.
void settle(const test::BridgedChromium &browser);

} // namespace pelorin::bench
