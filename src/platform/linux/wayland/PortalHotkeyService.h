#pragma once

#include "core/host/HotkeyService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <map>

namespace pelorin {

class PortalRequest;
struct PortalShortcut;

// The global hotkey through the desktop portal's GlobalShortcuts interface: a session of the
// portal's, one shortcut bound in it, and its Activated signal as the press. The desktop decides
// the keys (it may ask the user), so a registration starts pending and its status tells later
// what the desktop made of it. Two forms are served:
// - the documented one: CreateSession, then BindShortcuts, whose answer lists what was bound;
// - Plasma 5.27's early draft: the shortcuts go in CreateSession's options and are bound there,
//   BindShortcuts binds nothing. The shortcuts travel in both; a session already holding ours is
//   not bound again.
// A rebind closes the old session and opens a new one: the portal lets a session bind once. When
// the portal goes away its sessions go with it: the registrations turn pending and are made
// again with the portal the bus starts in its place. Every call is asynchronous with a deadline.
// Main thread only.
class PortalHotkeyService final : public QObject, public HotkeyService {
    Q_OBJECT
public:
    struct Deadlines {
        // A method call's own reply.
        int callMilliseconds = 5'000;
        // The first answer, which may start the portal, and a session's creation.
        int sessionMilliseconds = 10'000;
        // Binding: the desktop may show the user a dialog first.
        int bindMilliseconds = 120'000;
    };

    static constexpr auto portalService = "org.freedesktop.portal.Desktop";
    static constexpr auto portalPath = "/org/freedesktop/portal/desktop";
    static constexpr auto shortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
    // The shortcut's id: the desktop keeps the user's keys under it.
    static constexpr auto shortcutId = "toggle-panel";
    // The session's last path element. Plasma 5.27 names its shortcut group after it when the
    // portal knows no application id, so it stays the same from one run to the next.
    static constexpr auto sessionToken = "pelorin";

    // With an `appId`, the service first tells the portal that `bus` is that application
    // (portals from xdg-desktop-portal 1.20 want it; older ones have no such call): `bus` must
    // then be a connection of the service's own, which has not spoken to the portal yet.
    explicit PortalHotkeyService(QDBusConnection bus, QObject *parent = nullptr);
    PortalHotkeyService(QDBusConnection bus, Deadlines deadlines, QString appId = {},
                        QObject *parent = nullptr);
    ~PortalHotkeyService() override;
    PortalHotkeyService(const PortalHotkeyService &) = delete;
    PortalHotkeyService &operator=(const PortalHotkeyService &) = delete;

    std::optional<HotkeyHandlerRef> installPressedHandler(PressedHandler handler) override;
    void removeHandler(HotkeyHandlerRef handler) override;
    // Nothing when the combination has no name in the portal's notation.
    std::optional<HotkeyRef> registerHotkey(quint32 keyCode, quint32 carbonModifiers,
                                            HotkeyIdentifier identifier) override;
    void unregisterHotkey(HotkeyRef hotkey) override;
    HotkeyRoute route() const override;
    // Live carries in `detail` what the desktop says triggers the shortcut.
    HotkeyStatus status(HotkeyRef hotkey) const override;
    void setStatusHandler(StatusHandler handler) override { statusHandler_ = std::move(handler); }

    // The desktop's description of the keys it bound ("Ctrl+Alt+Space"); empty until live. It may
    // differ from the combination asked for: the desktop, or the user in its dialog, has the last
    // word.
    QString boundTrigger(HotkeyRef hotkey) const;
    // A live registration's status: the keys the desktop says it bound, in a sentence.
    static HotkeyStatus liveAs(const QString &trigger);
    // The portal's GlobalShortcuts version, once read; 0 before.
    uint portalVersion() const { return version_; }

private slots:
    void handleActivated(const QDBusMessage &message);
    void handleShortcutsChanged(const QDBusMessage &message);

private:
    enum class Step { waiting, creatingSession, binding, listing, live, ended };
    enum class Probe { notStarted, running, ready, failed };
    struct Registration {
        HotkeyIdentifier identifier;
        QString trigger;
        QString token;
        Step step = Step::waiting;
        HotkeyStatus status;
        QString session;
        QString boundTrigger;
        QPointer<PortalRequest> request;
    };

    void advance(HotkeyRef hotkey);
    void advanceWaiting();
    void startProbe();
    void handlePortalOwnerChanged(const QString &oldOwner);
    void createSession(HotkeyRef hotkey);
    void bind(HotkeyRef hotkey);
    void list(HotkeyRef hotkey);
    PortalRequest *newRequest(HotkeyRef hotkey);
    QString nextToken();
    QString sessionTokenFor(HotkeyRef hotkey) const;
    QList<PortalShortcut> shortcutsFor(const Registration &registration) const;
    // Live when `shortcuts` holds ours; false otherwise.
    bool takeBound(HotkeyRef hotkey, const QVariantMap &results);
    void end(HotkeyRef hotkey, HotkeyStatus::State state, const QString &detail);
    void setStatus(HotkeyRef hotkey, const HotkeyStatus &status);
    void closeSession(const QString &session);
    Registration *find(HotkeyRef hotkey);
    QDBusMessage portalCall(const QString &method) const;

    QDBusConnection bus_;
    Deadlines deadlines_;
    QString appId_;
    bool registryAsked_ = false;
    StatusHandler statusHandler_;
    std::map<HotkeyHandlerRef, PressedHandler> handlers_;
    std::map<HotkeyRef, Registration> registrations_;
    Probe probe_ = Probe::notStarted;
    QString probeFailure_;
    // The portal's unique name: only its signals are believed.
    QString owner_;
    uint version_ = 0;
    // Session closes still on their way: a new session with the same token waits for them.
    int closing_ = 0;
    quint64 nextReference_ = 1;
    quint64 nextToken_ = 1;
    quint64 probes_ = 0;
};

} // namespace pelorin
