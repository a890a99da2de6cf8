#pragma once

#include "core/host/BrowserWindowRaise.h"
#include "platform/linux/desktop/DesktopSession.h"

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <memory>

namespace pelorin {

// The way to raise another program's window that the session's compositor offers: sway's and
// Hyprland's sockets, KWin's scripting. Nothing for a compositor without one, or when the
// session does not say where to reach it. KWin is asked on `bus`.
std::unique_ptr<BrowserWindowRaise>
makeCompositorWindowRaise(DesktopSession::Compositor compositor,
                          const QProcessEnvironment &environment,
                          const QDBusConnection &bus = QDBusConnection::sessionBus());

} // namespace pelorin
