#include "platform/linux/wayland/GnomeShellWindowRaise.h"

#include "core/Log.h"
#include "platform/linux/wayland/CompositorWindows.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <limits>

namespace pelorin {

namespace {

// The first version of the extension's interface already has ActivateWindow; the second added
// ActivateAppWindow.
constexpr uint firstVersion = 1;

// Runs `done` on this thread once `call` is answered or has timed out.
template <typename Done>
void whenAnswered(const QDBusPendingCall &call, QObject *context, Done done)
{
    auto *watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, done = std::move(done)] {
                         done(*watcher);
                         watcher->deleteLater();
                     });
}

} // namespace

GnomeShellWindowRaise::GnomeShellWindowRaise(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
    auto *watcher = new QDBusServiceWatcher(QLatin1String(serviceName), bus_,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &GnomeShellWindowRaise::checkAnswering);
    checkAnswering();
}

bool GnomeShellWindowRaise::raise(const ActivatedWindow &window)
{
    if (!bus_.isConnected())
        return false;
    QDBusMessage call;
    if (window.appID) {
        // An extension of the first version, still running until the next login, knows
        // processes only, and a sandbox's process number would name another window.
        if (window.appID->isEmpty() || version_ < currentVersion) {
            LOG_DEBUG(Log::panel(),
                      QStringLiteral("GNOME Shell's window raise (version %1) cannot find %2")
                          .arg(version_)
                          .arg(describeBrowser(window)));
            return false;
        }
        call = QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                              QLatin1String(interfaceName),
                                              QStringLiteral("ActivateAppWindow"));
        call << *window.appID << window.title;
    } else {
        if (!window.processID || *window.processID <= 0 ||
            *window.processID > std::numeric_limits<uint>::max())
            return false;
        call = QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                              QLatin1String(interfaceName),
                                              QStringLiteral("ActivateWindow"));
        call << uint(*window.processID) << window.title;
    }
    lastRaise_ = bus_.asyncCall(call, callMilliseconds);
    whenAnswered(
        *lastRaise_, this, [browser = describeBrowser(window)](const QDBusPendingCall &answer) {
            const QDBusPendingReply<bool> found(answer);
            if (found.isError())
                LOG_ERROR(Log::panel(),
                          QStringLiteral("GNOME Shell's window raise did not answer: %1")
                              .arg(found.error().message()));
            else
                LOG_DEBUG(Log::panel(), QStringLiteral("GNOME Shell raised a window of %1: %2")
                                            .arg(browser)
                                            .arg(found.value()));
        });
    return true;
}

void GnomeShellWindowRaise::checkAnswering()
{
    if (!bus_.isConnected()) {
        answering_ = false;
        version_ = 0;
        emit answeringChecked(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(serviceName), QLatin1String(objectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QLatin1String(interfaceName) << QStringLiteral("Version");
    // Only the latest check counts: one sent to an owner that has since gone may end last.
    const quint64 check = ++checks_;
    whenAnswered(bus_.asyncCall(call, callMilliseconds), this,
                 [this, check](const QDBusPendingCall &answer) {
                     if (check != checks_)
                         return;
                     const QDBusPendingReply<QDBusVariant> version(answer);
                     bool ok = false;
                     const uint number =
                         version.isError() ? 0 : version.value().variant().toUInt(&ok);
                     version_ = ok ? number : 0;
                     answering_ = version_ >= firstVersion;
                     emit answeringChecked(answering_);
                 });
}

} // namespace pelorin
