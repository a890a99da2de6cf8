#pragma once

#include <QString>

// The AppleScript texts the tab providers send to the browsers. Every text is a sequence of lines
// joined by a line feed, without one after the last line; indentation is spaces only. Values are
// written in with AppleScriptValue, so no text from a tab can change what a script does.
namespace pelorin::TabScripts {

// Answer: one item per window, in window order: {titles, URLs, window id or "", tab ids or {},
// states}, the states as far as the browser has them: {active tab index, audible flags, muted
// flags, pinned flags, last accessed times (ms since the epoch, or missing value)}.
QString chromiumFetch(const QString &bundleID);
// Answer: one item per window, in window order: {tab names, URLs, window id or ""}.
QString safariFetch(const QString &bundleID);

// The error the activation scripts raise for a tab that is no longer open. Other routes that find
// the tab gone report the same.
inline constexpr qint64 tabGoneNumber = 9001;
QString tabGoneMessage();

// Selects the first tab whose identifier matches in any window; error 9001 when none does.
QString chromiumActivateByTabID(const QString &bundleID, const QString &tabID);
// Selects the tab at the positions recorded when the tabs were fetched; checks nothing.
QString chromiumActivateByPosition(const QString &bundleID, qint64 windowIndex, qint64 tabIndex);

// Finds the window by identifier (error 9001 when gone), then the tab: the remembered position if
// it still shows the URL, else the first tab showing the URL, else the remembered position
// (only the position when the URL is empty); error 9001 when none.
QString safariActivateByWindowID(const QString &bundleID, const QString &windowID, qint64 tabIndex,
                                 const QString &url);
// Selects the tab at the recorded positions; checks nothing.
QString safariActivateByPosition(const QString &bundleID, qint64 windowIndex, qint64 tabIndex);

} // namespace pelorin::TabScripts
