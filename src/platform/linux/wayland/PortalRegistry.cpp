/*
 * Makes one asynchronous Register call to the desktop portal's host registry and sorts its reply
 * into three outcomes for the callback. A normal reply means registered, an error naming a missing
 * service or interface means there is no registry, and other errors count as failure.
 */
#include "platform/linux/wayland/PortalRegistry.h"

#include "core/Log.h"
#include "platform/linux/wayland/PortalErrors.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

namespace pelorin {

void registerWithPortal(QDBusConnection bus, const QString &appId, int milliseconds,
                        QObject *context, std::function<void(PortalRegistration)> done)
{
    // Even this early outcome goes through the event loop, so the caller can finish its own setup
    // before `done` runs.
    if (!bus.isConnected()) {
        QMetaObject::invokeMethod(
            context, [done] { done(PortalRegistration::notOffered); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    // The empty map still has to be sent: Register takes an application id and an options map, and
    // a call with one argument would not match its signature.
    call << appId << QVariantMap();
    // Trying is the check: a portal without the registry says at once that it has none.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, milliseconds), context);
    // `context` owns the watcher and guards the connection: if it is destroyed before the reply,
    // `done` is not called.
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, context,
        [watcher, appId, done = std::move(done)] {
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            if (reply.type() == QDBusMessage::ReplyMessage) {
                LOG_INFO(Log::app(),
                         QStringLiteral("registered with the desktop portal as %1").arg(appId));
                done(PortalRegistration::registered);
            } else if (PortalErrors::isMissingService(reply.errorName()) ||
                       PortalErrors::isMissingInterface(reply.errorName())) {
                LOG_DEBUG(Log::app(), QStringLiteral("the desktop portal has no application "
                                                     "registry: %1")
                                          .arg(reply.errorMessage()));
                done(PortalRegistration::notOffered);
            } else {
                LOG_ERROR(Log::app(), QStringLiteral("the desktop portal did not register %1: %2")
                                          .arg(appId, reply.errorMessage()));
                done(PortalRegistration::failed);
            }
        });
}

} // namespace pelorin
