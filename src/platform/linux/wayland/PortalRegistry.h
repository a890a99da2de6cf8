#pragma once

#include <QDBusConnection>
#include <QString>

namespace pelorin {

// What registerWithPortal achieved.
enum class PortalRegistration {
    registered, // the portal now knows this connection as the application
    notOffered, // no portal, or one without the host registry (before xdg-desktop-portal 1.20)
    failed,     // the portal refused or did not answer in time
};

// Tells the portal which application this connection is, so that it and the desktop name it
// properly (permissions, the shortcut's group in the desktop's settings). The portal takes this
// once, and only as the connection's first call to it: call it before anything else on `bus`
// speaks to the portal, and give PortalHotkeyService the same connection. Qt itself may call the
// portal on the session bus connection it shares (QDBusConnection::sessionBus()) once the
// application object exists, so on that one it must come before the application object. It
// waits for the answer at most `milliseconds`, the only call here that blocks: it runs before
// there is an event loop.
PortalRegistration registerWithPortal(QDBusConnection bus, const QString &appId,
                                      int milliseconds = 1'000);

} // namespace pelorin
