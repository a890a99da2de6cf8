#pragma once

#include "cli/Command.h"
#include "platform/linux/LinuxServices.h"

namespace pelorin::cli {

// One function per command; each lives in the file named after it. Those that reach the
// browsers, the settings or the workspace take the services of the process.
CommandResult runActivate(LinuxServices &services, const QStringList &arguments);
CommandResult runBridge(LinuxServices &services, const QStringList &arguments);
CommandResult runBrowsers(LinuxServices &services, const QStringList &arguments);
CommandResult runHotkey(LinuxServices &services, const QStringList &arguments);
CommandResult runMatch(const QStringList &arguments);
CommandResult runRank(const QStringList &arguments);
CommandResult runScript(LinuxServices &services, const QStringList &arguments);
CommandResult runSearch(LinuxServices &services, const QStringList &arguments);
CommandResult runTabs(LinuxServices &services, const QStringList &arguments);
CommandResult runFavicon(LinuxServices &services, const QStringList &arguments);
CommandResult runProfiles(LinuxServices &services, const QStringList &arguments);

} // namespace pelorin::cli
