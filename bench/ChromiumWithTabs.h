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
// of ms) and keeps every core busy for a minute or more; this returns once three listings in a
// row take no more than 1.5 times the fastest one and the machine is quiet.
void settle(const test::BridgedChromium &browser);

// The machine's CPU time so far, busy and in all.
struct CpuTime {
    quint64 busy = 0;
    quint64 total = 0;
};
CpuTime cpuTime();
// The share of the CPU time between two readings that was busy, in percent.
double busyPercent(const CpuTime &from, const CpuTime &to);

// Waits until the machine has been mostly idle for two seconds in a row (at most three minutes,
// and says so when it gives up): a figure taken while something else holds every core measures
// the scheduler.
void waitForQuietMachine();

} // namespace pelorin::bench
