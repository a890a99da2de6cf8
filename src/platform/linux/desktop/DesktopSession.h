#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace pelorin {

// Which display server and which desktop the user's session runs, read from the variables the
// session sets for its programs. Decides which display-server services the application gets.
struct DesktopSession {
    enum class DisplayServer { none, x11, wayland };
    enum class Compositor { unknown, kwin, sway, hyprland, gnomeShell };

    DisplayServer displayServer = DisplayServer::none;
    // The Wayland compositor, also when the application runs as an X11 client of it.
    Compositor compositor = Compositor::unknown;

    static DesktopSession fromEnvironment(const QProcessEnvironment &environment);
    // `platformName` is the toolkit's display platform ("wayland", "xcb", "offscreen"): the
    // display server the application really talks to, whatever the session offers.
    static DesktopSession of(const QString &platformName, const QProcessEnvironment &environment);

    // Before the toolkit starts: in a Wayland session the application runs as a native Wayland
    // client (an X11 window gets no keyboard focus under several compositors), falling back to
    // X11 when the toolkit's Wayland support is missing. A platform the user chose stays.
    static void preferNativePlatform();

    // The desktop's name as users know it ("KDE Plasma", "sway"); empty when unknown.
    QString desktopName() const;

    friend bool operator==(const DesktopSession &, const DesktopSession &) = default;
};

} // namespace pelorin
