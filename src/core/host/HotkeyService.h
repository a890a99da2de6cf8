#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace pelorin {

// The identifier a hotkey is registered under: a four-character signature and a number.
struct HotkeyIdentifier {
    quint32 signature = 0;
    quint32 id = 0;
    friend bool operator==(const HotkeyIdentifier &, const HotkeyIdentifier &) = default;
};

using HotkeyHandlerRef = quint64;
using HotkeyRef = quint64;

// Which of the desktop's services holds the hotkey, in the words the log and Settings use.
struct HotkeyRoute {
    enum class Kind {
        none,              // nothing delivers a key to Pelorin on this desktop
        grab,              // the display server lets any program grab a key (X11)
        desktopService,    // a service of the desktop registers it for us (portal, KDE)
        desktopKeybinding, // a binding of the desktop runs `pelorin --toggle` (GNOME)
        userConfiguration, // only a line in the compositor's configuration can (sway, Hyprland)
    };
    Kind kind = Kind::none;
    // For the log: "the X11 key grab", "KDE's global shortcuts".
    QString name{};
    // Settings' line while the combination is live: "Held by KDE's global shortcuts".
    QString heldText{};
    // desktopKeybinding and userConfiguration: the route can write the binding itself once the
    // user asks for it (GNOME's custom shortcuts, sway's running session).
    bool canBindOnRequest = false;

    friend bool operator==(const HotkeyRoute &, const HotkeyRoute &) = default;
};

// Where a registration stands, as the desktop's service last told.
struct HotkeyStatus {
    enum class State {
        pending, // asked; the service has not answered yet (or waits for the user's consent)
        live,    // a press reaches Pelorin
        refused, // the service refused the combination
        // The route itself is missing or will not serve Pelorin (no such service on the bus,
        // the desktop refused the session): the next route the desktop offers is tried.
        unavailable,
        needsUser, // only the user can bind it: a line in a configuration, a button to press
    };
    State state = State::pending;
    // refused: who holds the combination instead, when the service says ("Spectacle").
    QString holder{};
    // refused or needsUser: what went wrong or what is missing, in the user's words.
    QString detail{};
    // needsUser, where a line in the compositor's configuration binds the key: that exact line.
    QString configurationLine{};

    friend bool operator==(const HotkeyStatus &, const HotkeyStatus &) = default;
};

// The system-wide hotkey service. Handlers are told of presses of every hotkey the process
// registered with this service; they are called on the main thread from the event loop, never
// from inside the calls below. Main thread only.
class HotkeyService {
public:
    using PressedHandler = std::function<void(HotkeyIdentifier)>;
    using StatusHandler = std::function<void(HotkeyRef, const HotkeyStatus &)>;

    virtual ~HotkeyService() = default;

    // Nothing when no handler can be installed (no hotkey service on this session).
    virtual std::optional<HotkeyHandlerRef> installPressedHandler(PressedHandler handler) = 0;
    virtual void removeHandler(HotkeyHandlerRef handler) = 0;
    // `keyCode` is a macOS virtual key code and `carbonModifiers` Carbon modifier bits. Nothing
    // when the combination is taken by another application or cannot be expressed here.
    virtual std::optional<HotkeyRef> registerHotkey(quint32 keyCode, quint32 carbonModifiers,
                                                    HotkeyIdentifier identifier) = 0;
    virtual void unregisterHotkey(HotkeyRef hotkey) = 0;

    virtual HotkeyRoute route() const = 0;
    // A registration's state as the service knows it. A service that answers at once reports a
    // registered hotkey live; one that asks another process over the bus, or the user, reports
    // it pending and tells the handler below when that changes.
    virtual HotkeyStatus status(HotkeyRef hotkey) const = 0;
    // Told, on the main thread from the event loop, each time a registration's state changes.
    // One handler; a new one replaces the last, an empty one removes it.
    virtual void setStatusHandler(StatusHandler handler) = 0;
    // Routes that can bind on request (`HotkeyRoute::canBindOnRequest`): the user asked for the
    // binding of `hotkey` to be written. The outcome comes as a status change.
    virtual void bindOnRequest(HotkeyRef hotkey) { (void)hotkey; }
    // Routes that wrote a binding into the desktop's own settings, with the user's consent,
    // take it out again ("Reset", uninstalling): the desktop is left as it was before. The
    // others have nothing to take out.
    virtual void forgetBinding() {}
};

// A service that knows at once whether it holds a combination: registered means live.
class ImmediateHotkeyService : public HotkeyService {
public:
    HotkeyStatus status(HotkeyRef) const override
    {
        return {HotkeyStatus::State::live, {}, {}, {}};
    }
    void setStatusHandler(StatusHandler) override {}
};

// For sessions where no program may listen for a key of its own: every request is refused.
class UnavailableHotkeyService final : public ImmediateHotkeyService {
public:
    std::optional<HotkeyHandlerRef> installPressedHandler(PressedHandler) override
    {
        return std::nullopt;
    }
    void removeHandler(HotkeyHandlerRef) override {}
    std::optional<HotkeyRef> registerHotkey(quint32, quint32, HotkeyIdentifier) override
    {
        return std::nullopt;
    }
    void unregisterHotkey(HotkeyRef) override {}
    HotkeyRoute route() const override { return {}; }
};

} // namespace pelorin

Q_DECLARE_METATYPE(pelorin::HotkeyStatus)
