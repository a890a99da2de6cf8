#pragma once

#include "core/browsers/Tab.h"

#include <QList>

namespace pelorin::bench {

// A deterministic list of tabs that looks like a heavy user's browsers: common sites, long
// titles and URLs, a few account hints, and about one title in six with non-ASCII text
// (accents, Greek, Cyrillic, CJK, emoji); windows of 25 tabs, a few pinned or playing sound,
// each tab with the time it was last used.
QList<Tab> realisticTabs(int count, quint32 seed = 20261216);

} // namespace pelorin::bench
