#pragma once

#include "core/browsers/BrowserKind.h"
#include "core/host/ApplicationIcon.h"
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

} // namespace BrowserPresence

} // namespace pelorin
