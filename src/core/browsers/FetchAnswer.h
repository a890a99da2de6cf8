#pragma once

#include "core/browsers/Tab.h"
#include "core/host/ScriptHost.h"

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

// One tab of a fetch script's answer, before it becomes a Tab.
struct FetchedTabRow {
    qint64 windowIndex = 0; // 1-based position of the window in the answer
    qint64 tabIndex = 0;    // 1-based position of the tab in its window
    QString title;
    QString url;
    std::optional<QString> windowID;
    std::optional<QString> tabID;
    TabState state;
};

// Reads a fetch answer: one item per window, each {titles, URLs, window id[, tab ids[, states]]},
// the states {active tab index[, audible flags[, muted flags[, pinned flags[, last accessed
// times]]]]}. Never fails: windows that cannot be read are skipped (without shifting the positions
// of the others), unreadable texts become empty, unreadable identifiers and times absent, and a
// state that cannot be read keeps its default.
class FetchAnswer {
public:
    // The rows by window, then by tab. `withTabIDs` reads the fourth item of each window.
    static QList<FetchedTabRow> rows(const ScriptDescriptorPointer &answer, bool withTabIDs);
    // The number of windows the answer lists (0 when it lists none).
    static qint64 windowCount(const ScriptDescriptorPointer &answer);
};

} // namespace pelorin
