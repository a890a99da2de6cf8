#pragma once

#include "core/host/HotkeyService.h"

#include <map>
#include <vector>

namespace pelorin::test {

// A hotkey service whose refusals the test decides; press() delivers a press the way the host's
// event dispatch would, calling every installed handler.
class FakeHotkeyService final : public ImmediateHotkeyService {
public:
    struct Registration {
        quint32 keyCode;
        quint32 carbonModifiers;
        HotkeyIdentifier identifier;
    };

    bool refuseHandlers = false;
    bool refuseHotkeys = false;

    std::optional<HotkeyHandlerRef> installPressedHandler(PressedHandler handler) override
    {
        if (refuseHandlers)
            return std::nullopt;
        handlers.emplace(next, std::move(handler));
        return next++;
    }
    void removeHandler(HotkeyHandlerRef handler) override { handlers.erase(handler); }
    std::optional<HotkeyRef> registerHotkey(quint32 keyCode, quint32 carbonModifiers,
                                            HotkeyIdentifier identifier) override
    {
        if (refuseHotkeys)
            return std::nullopt;
        hotkeys.emplace(next, Registration{keyCode, carbonModifiers, identifier});
        return next++;
    }
    void unregisterHotkey(HotkeyRef hotkey) override { hotkeys.erase(hotkey); }
    HotkeyRoute route() const override
    {
        return {HotkeyRoute::Kind::grab, "a fake", {}, {}, false};
    }

    void press()
    {
        const auto current = handlers;
        for (const auto &[reference, handler] : current)
            handler(hotkeys.empty() ? HotkeyIdentifier{} : hotkeys.begin()->second.identifier);
    }

    std::map<HotkeyHandlerRef, PressedHandler> handlers;
    std::map<HotkeyRef, Registration> hotkeys;

private:
    quint64 next = 1;
};

} // namespace pelorin::test
