#pragma once

#include "core/host/HotkeyService.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <map>

class QDBusMessage;

namespace pelorin {

// Global hotkeys through KDE's global shortcuts service, KGlobalAccel (inside KWin on Plasma's
// Wayland session), over D-Bus: each hotkey is an action of the component "pelorin" holding one
// Qt key code. KGlobalAccel answers which keys it gave the action; when another component holds
// them it gives none, and says whose they are. Presses arrive as the component's signal. Every
// call is asynchronous with a deadline and never starts a service that is not running; states
// and presses are told from the event loop, and their handlers may destroy the service (to fall
// back to another route). Main thread only.
class KGlobalAccelHotkeyService final : public QObject, public HotkeyService {
    Q_OBJECT

public:
    static constexpr auto serviceName = "org.kde.kglobalaccel";
    static constexpr auto objectPath = "/kglobalaccel";
    static constexpr auto interfaceName = "org.kde.KGlobalAccel";
    static constexpr auto componentInterfaceName = "org.kde.kglobalaccel.Component";
    static constexpr auto componentName = "pelorin";
    static constexpr auto componentFriendlyName = "Pelorin";
    static constexpr auto componentPath = "/component/pelorin";
    // KGlobalAccel answers in milliseconds; one that takes this long is stuck.
    static constexpr int callMilliseconds = 2'000;

    // The form of the calls that set and look up keys. KDE's Plasma 5 takes Qt key codes (`ai`);
    // later versions may take only key sequences (`a(ai)`), which Plasma 5.27 takes as well.
    enum class KeyForm { keyCodes, keySequences };

    // The action a hotkey is registered as, as KDE's System Settings lists it.
    struct Action {
        QString name;
        QString friendlyName;
        friend bool operator==(const Action &, const Action &) = default;
    };

    // `bus` is the session bus KGlobalAccel serves. The calls start in `form`, and move to key
    // sequences for good once KGlobalAccel lacks the key-code methods.
    explicit KGlobalAccelHotkeyService(QDBusConnection bus, KeyForm form = KeyForm::keyCodes,
                                       QObject *parent = nullptr);
    // Releases the keys of every registration still held.
    ~KGlobalAccelHotkeyService() override;

    std::optional<HotkeyHandlerRef> installPressedHandler(PressedHandler handler) override;
    void removeHandler(HotkeyHandlerRef handler) override;
    // Pending at once; live, refused or unavailable once KGlobalAccel answered or the deadline
    // passed. Nothing when there is no bus, the key has no Qt key code, or the identifier is
    // registered already.
    std::optional<HotkeyRef> registerHotkey(quint32 keyCode, quint32 carbonModifiers,
                                            HotkeyIdentifier identifier) override;
    void unregisterHotkey(HotkeyRef hotkey) override;
    HotkeyRoute route() const override;
    HotkeyStatus status(HotkeyRef hotkey) const override;
    void setStatusHandler(StatusHandler handler) override { statusHandler_ = std::move(handler); }

    KeyForm keyForm() const { return form_; }
    static Action actionFor(HotkeyIdentifier identifier);

private slots:
    void handlePressed(const QString &component, const QString &action, qlonglong timestamp);
    // Someone else (KDE's System Settings) gave one of the component's actions other keys.
    void handleShortcutsChanged(const QDBusMessage &message);

private:
    struct Registration {
        HotkeyIdentifier identifier;
        Action action;
        int key = 0;
        HotkeyStatus status;
    };

    QDBusMessage methodCall(const QString &method, const QVariantList &arguments) const;
    QStringList actionId(const Action &action) const;
    void assignKeys(HotkeyRef hotkey);
    void handleAssigned(HotkeyRef hotkey, KeyForm form, const QDBusMessage &answer);
    void lookUpHolder(HotkeyRef hotkey);
    void handleHolder(HotkeyRef hotkey, const QDBusMessage &answer);
    void setStatus(HotkeyRef hotkey, const HotkeyStatus &status);
    // Runs `done` with the answer, or the error at the deadline, on this thread.
    template <typename Done> void whenAnswered(const QDBusPendingCall &call, Done done);

    QDBusConnection bus_;
    KeyForm form_;
    std::map<HotkeyHandlerRef, PressedHandler> handlers_;
    std::map<HotkeyRef, Registration> registrations_;
    StatusHandler statusHandler_;
    quint64 nextReference_ = 1;
};

} // namespace pelorin
