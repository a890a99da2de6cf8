#pragma once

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

// The system-wide hotkey service. Handlers are told of presses of every hotkey the process
// registered with this service; they are called on the main thread from the event loop, never
// from inside the calls below. Main thread only.
class HotkeyService {
public:
    using PressedHandler = std::function<void(HotkeyIdentifier)>;

    virtual ~HotkeyService() = default;

    // Nothing when no handler can be installed (no hotkey service on this session).
    virtual std::optional<HotkeyHandlerRef> installPressedHandler(PressedHandler handler) = 0;
    virtual void removeHandler(HotkeyHandlerRef handler) = 0;
    // `keyCode` is a macOS virtual key code and `carbonModifiers` Carbon modifier bits. Nothing
    // when the combination is taken by another application or cannot be expressed here.
    virtual std::optional<HotkeyRef> registerHotkey(quint32 keyCode, quint32 carbonModifiers,
                                                    HotkeyIdentifier identifier) = 0;
    virtual void unregisterHotkey(HotkeyRef hotkey) = 0;
};

// For sessions where no program may listen for a key of its own: every request is refused.
class UnavailableHotkeyService final : public HotkeyService {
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
};

} // namespace pelorin
