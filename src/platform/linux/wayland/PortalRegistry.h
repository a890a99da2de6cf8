#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

namespace pelorin {

// What registerWithPortal achieved.
enum class PortalRegistration {
    registered, // the portal now knows this connection as the application
    notOffered, // no portal, or one without the host registry (before xdg-desktop-portal 1.20)
    failed,     // the portal refused or did not answer in time
};

// Tells the portal which application this connection is, so that it and the desktop name it
// properly (permissions, the shortcut's group in the desktop's settings). The portal takes this
// once, and only as the connection's first call to it: send it before anything else on `bus`
// speaks to the portal. Qt itself may call the portal on the connection it shares
// (QDBusConnection::sessionBus()), so the application gives the portal a connection of its own.
// `done` runs on `context`'s thread with the outcome, at the latest after `milliseconds`.
void registerWithPortal(QDBusConnection bus, const QString &appId, int milliseconds,
                        QObject *context, std::function<void(PortalRegistration)> done);

} // namespace pelorin
