#pragma once

#include "core/browsers/BrowserKind.h"
#include "core/host/ApplicationIcon.h"
#include "core/host/FileManager.h"
#include "core/host/Workspace.h"

#include <optional>
#include <vector>

namespace pelorin {

// The live questions about a browser, asked of the workspace the caller was given.
namespace BrowserPresence {

// True when one of the running applications has exactly the browser's bundle identifier.
bool isRunning(BrowserKind browser, const std::vector<RunningApplication> &running);
// Asks the workspace afresh.
bool isRunning(BrowserKind browser, const Workspace &workspace);
// The icon of the installed browser; nothing when it is not installed.
std::optional<ApplicationIcon> icon(BrowserKind browser, const Workspace &workspace);
// The profile root the browser uses here: the first of its roots that is a folder, else the one a
// new installation creates; nothing for a browser without one.
std::optional<QString> dataFolder(BrowserKind browser, const FileManager &files);

} // namespace BrowserPresence

} // namespace pelorin
