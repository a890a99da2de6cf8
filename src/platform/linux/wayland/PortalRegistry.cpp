#include "platform/linux/wayland/PortalRegistry.h"

#include "core/Log.h"
#include "platform/linux/wayland/PortalErrors.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace pelorin {

PortalRegistration registerWithPortal(QDBusConnection bus, const QString &appId, int milliseconds)
{
    if (!bus.isConnected())
        return PortalRegistration::notOffered;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    call << appId << QVariantMap();
    // Trying is the check: a portal without the registry says at once that it has none.
    const QDBusMessage reply = bus.call(call, QDBus::Block, milliseconds);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        LOG_INFO(Log::app(), QStringLiteral("registered with the desktop portal as %1").arg(appId));
        return PortalRegistration::registered;
    }
    if (PortalErrors::isMissingService(reply.errorName()) ||
        PortalErrors::isMissingInterface(reply.errorName())) {
        LOG_DEBUG(Log::app(), QStringLiteral("the desktop portal has no application registry: %1")
                                  .arg(reply.errorMessage()));
        return PortalRegistration::notOffered;
    }
    LOG_ERROR(Log::app(), QStringLiteral("the desktop portal did not register %1: %2")
                              .arg(appId, reply.errorMessage()));
    return PortalRegistration::failed;
}

} // namespace pelorin
