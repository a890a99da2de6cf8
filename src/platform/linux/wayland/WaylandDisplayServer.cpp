#include "platform/linux/wayland/WaylandDisplayServer.h"

#include "platform/linux/wayland/CompositorWindowRaise.h"
#include "platform/linux/wayland/GnomeShellWindowRaise.h"
#include "platform/linux/wayland/HotkeyRoutes.h"
#include "platform/linux/wayland/KWinPanelWindow.h"
#include "platform/linux/wayland/WaylandInputArea.h"

#include <QDBusConnection>

namespace pelorin {

namespace {

// The compositor has no interface for it: the browser shows the tab, and whether its window
// comes forward is the compositor's choice.
class UnavailableWindowRaise final : public BrowserWindowRaise {
public:
    bool raise(const ActivatedWindow &) override { return false; }
};

// The compositor gives a newly mapped window the keyboard; the toolkit does the rest.
class CompositorFocusedWindow final : public WindowActivation {
public:
    void keepOnAllDesktops(quintptr) override {}
    bool activate(quintptr, bool = false) override { return true; }
    bool isCompositing() override { return true; }
    void setInputArea(quintptr window, const QRect &area, qreal) override
    {
        setWaylandInputArea(window, area);
    }
    bool mayDropRequests() const override { return false; }
};

// The portal's connection of its own to the session bus; on another bus (a test's), that one.
QDBusConnection portalConnection(const QDBusConnection &bus)
{
    if (bus.name() != QDBusConnection::sessionBus().name())
        return bus;
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("pelorin-portal"));
}

} // namespace

WaylandDisplayServer::WaylandDisplayServer(DesktopSession session,
                                           const QProcessEnvironment &environment,
                                           const QString &program, const QDBusConnection &bus)
    : session_(session)
    , hotkeyService_(makeWaylandHotkeyService(session.compositor,
                                              {bus, portalConnection(bus), environment, program}))
{
    const QString runtimeFolder = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (session_.compositor == DesktopSession::Compositor::kwin && runtimeFolder.startsWith(u'/'))
        windowActivation_ =
            std::make_unique<KWinPanelWindow>(bus, runtimeFolder, QStringLiteral("Pelorin"));
    else
        windowActivation_ = std::make_unique<CompositorFocusedWindow>();
    if (session_.compositor == DesktopSession::Compositor::gnomeShell) {
        auto shell = std::make_unique<GnomeShellWindowRaise>(bus);
        gnomeShell_ = shell.get();
        windowRaise_ = std::move(shell);
    } else {
        windowRaise_ = makeCompositorWindowRaise(session_.compositor, environment, bus);
    }
    canRaise_ = windowRaise_ != nullptr;
    if (!windowRaise_)
        windowRaise_ = std::make_unique<UnavailableWindowRaise>();
}

WaylandDisplayServer::~WaylandDisplayServer() = default;

QString WaylandDisplayServer::windowRaiseUnavailableReason() const
{
    if (gnomeShell_ && !gnomeShell_->isAnswering())
        return QStringLiteral("On GNOME, the browser's window comes to the front through "
                              "Pelorin's GNOME Shell extension, which does not answer yet: run "
                              "\u201cgnome-extensions enable %1\u201d, then log out and in once.")
            .arg(QLatin1String(GnomeShellWindowRaise::extensionUuid));
    if (gnomeShell_ && gnomeShell_->isOutdated())
        return QStringLiteral("Pelorin's GNOME Shell extension was updated; GNOME Shell runs the "
                              "earlier one until you log out and in once, and until then cannot "
                              "bring forward the window of a browser installed with Flatpak.");
    if (canRaise_)
        return {};
    const QString desktop = session_.desktopName();
    return QStringLiteral("%1 lets no program bring another program's window to the front: the "
                          "browser shows the tab, and its window may stay behind.")
        .arg(desktop.isEmpty() ? QStringLiteral("This Wayland desktop") : desktop);
}

void WaylandDisplayServer::recheckWindowRaise(std::function<void()> checked)
{
    if (!gnomeShell_)
        return;
    QObject::connect(
        gnomeShell_, &GnomeShellWindowRaise::answeringChecked, gnomeShell_,
        [checked = std::move(checked)](bool) {
            if (checked)
                checked();
        },
        Qt::SingleShotConnection);
    gnomeShell_->checkAnswering();
}

} // namespace pelorin
