#include "platform/linux/desktop/DesktopSession.h"

#include <QStringList>

namespace pelorin {

namespace {

bool isWaylandSession(const QProcessEnvironment &environment)
{
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QStringLiteral("wayland");
}

DesktopSession::Compositor compositorOf(const QProcessEnvironment &environment)
{
    using Compositor = DesktopSession::Compositor;
    // The compositors' own sockets name them surely; the desktop names are a convention.
    if (!environment.value(QStringLiteral("SWAYSOCK")).isEmpty())
        return Compositor::sway;
    if (!environment.value(QStringLiteral("HYPRLAND_INSTANCE_SIGNATURE")).isEmpty())
        return Compositor::hyprland;
    const QStringList desktops =
        environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts);
    for (const QString &desktop : desktops) {
        if (desktop.compare(u"KDE", Qt::CaseInsensitive) == 0)
            return Compositor::kwin;
        if (desktop.compare(u"GNOME", Qt::CaseInsensitive) == 0)
            return Compositor::gnomeShell;
        if (desktop.compare(u"sway", Qt::CaseInsensitive) == 0)
            return Compositor::sway;
        if (desktop.compare(u"Hyprland", Qt::CaseInsensitive) == 0)
            return Compositor::hyprland;
    }
    return Compositor::unknown;
}

} // namespace

DesktopSession DesktopSession::fromEnvironment(const QProcessEnvironment &environment)
{
    DesktopSession session;
    if (isWaylandSession(environment)) {
        session.displayServer = DisplayServer::wayland;
        session.compositor = compositorOf(environment);
    } else if (!environment.value(QStringLiteral("DISPLAY")).isEmpty()) {
        session.displayServer = DisplayServer::x11;
    }
    return session;
}

DesktopSession DesktopSession::of(const QString &platformName,
                                  const QProcessEnvironment &environment)
{
    DesktopSession session;
    if (isWaylandSession(environment))
        session.compositor = compositorOf(environment);
    if (platformName == u"wayland" || platformName.startsWith(u"wayland-"))
        session.displayServer = DisplayServer::wayland;
    else if (platformName == u"xcb")
        session.displayServer = DisplayServer::x11;
    return session;
}

void DesktopSession::preferNativePlatform()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    if (fromEnvironment(QProcessEnvironment::systemEnvironment()).displayServer ==
        DisplayServer::wayland)
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
}

QString DesktopSession::desktopName() const
{
    switch (compositor) {
    case Compositor::kwin:
        return QStringLiteral("KDE Plasma");
    case Compositor::sway:
        return QStringLiteral("sway");
    case Compositor::hyprland:
        return QStringLiteral("Hyprland");
    case Compositor::gnomeShell:
        return QStringLiteral("GNOME");
    case Compositor::unknown:
        break;
    }
    return {};
}

} // namespace pelorin
