#pragma once

#include "core/browsers/Tab.h"

#include <QList>
#include <QString>
#include <array>

namespace pelorin {

// What a tab's row says of it besides its page, and what a query matches as the tab's details
// (MatchField::details): which of its browser's windows it is in, when that browser lists more
// than one, and the words of its state.
namespace TabDetails {

// By browser: whether it lists tabs in more than one window. Only such a browser's tabs say
// which window they are in.
using SeveralWindows = std::array<bool, BrowserKind::count>;
SeveralWindows browsersWithSeveralWindows(const QList<Tab> &tabs);

// "Window 2" for a tab of a browser with several windows; empty otherwise.
QString windowLabel(const Tab &tab, const SeveralWindows &several);

// Replaces `out` with the tab's details: its window label, then "audible", "muted" and "pinned"
// as they apply, separated by spaces; empty when there is nothing to say. The label comes first,
// so the positions of a details hit below the label's length are in the label.
void write(const Tab &tab, const SeveralWindows &several, QString &out);

} // namespace TabDetails

} // namespace pelorin
