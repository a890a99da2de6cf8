#pragma once

#include "cli/Command.h"

namespace pelorin::cli {

// One function per command; each lives in the file named after it.
CommandResult runActivate(const QStringList &arguments);
CommandResult runBridge(const QStringList &arguments);
CommandResult runBrowsers(const QStringList &arguments);
CommandResult runHotkey(const QStringList &arguments);
CommandResult runMatch(const QStringList &arguments);
CommandResult runRank(const QStringList &arguments);
CommandResult runScript(const QStringList &arguments);
CommandResult runSearch(const QStringList &arguments);
CommandResult runTabs(const QStringList &arguments);
CommandResult runFavicon(const QStringList &arguments);
CommandResult runProfiles(const QStringList &arguments);

} // namespace pelorin::cli
