/*
 * Asks GNOME Shell for its version over D-Bus without blocking, and turns the reply into a yes, or
 * a no with a reason. checkAtLeast() sends one property read; once the reply or the timeout
 * arrives, its lambda takes the text out, lets majorOf() parse it and calls the caller's function.
 * No state is kept between calls, so several checks can run side by side.
 */
#include "platform/linux/wayland/GnomeShellVersion.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QRegularExpression>

namespace pelorin::GnomeShellVersion {

std::optional<int> majorOf(const QString &version)
{
    // The digits must be followed by a dot or the end, so "43.9" gives 43 and "48.beta" gives 48,
    // but "48beta" gives nothing. At most four digits also means toInt() below cannot overflow.
    static const QRegularExpression leading(QStringLiteral("^([0-9]{1,4})(\\.|$)"));
    const QRegularExpressionMatch match = leading.match(version);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

void checkAtLeast(QDBusConnection bus, int minimumMajor, int milliseconds,
                  std::function<void(bool atLeast, const QString &reason)> answer)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.gnome.Shell") << QStringLiteral("ShellVersion");
    // The shell is never started for this question.
    call.setAutoStartService(false);
    // Its own: the answer may come after whoever asked has gone, which the answer copes with.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, milliseconds));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, minimumMajor, answer = std::move(answer)] {
                         // Deferred, because this runs inside the watcher's own signal and the
                         // reply is still read from it below.
                         watcher->deleteLater();
                         const QDBusMessage reply = watcher->reply();
                         // An error or a timeout carries no QDBusVariant: each step then yields a
                         // default value, and the empty text that results has no major version.
                         const QString version =
                             reply.arguments().value(0).value<QDBusVariant>().variant().toString();
                         const std::optional<int> major = majorOf(version);
                         if (reply.type() != QDBusMessage::ReplyMessage || !major)
                             answer(false, QStringLiteral("GNOME Shell did not tell its version"));
                         else if (*major < minimumMajor)
                             answer(false, QStringLiteral("GNOME Shell %1 has no global "
                                                          "shortcuts portal (GNOME %2 has)")
                                               .arg(version)
                                               .arg(minimumMajor));
                         else
                             answer(true, {});
                     });
}

} // namespace pelorin::GnomeShellVersion
