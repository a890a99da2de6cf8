#pragma once

#include "core/host/HotkeyService.h"

#include <map>
#include <vector>

namespace pelorin::test {

// A hotkey service whose refusals the test decides; press() delivers a press the way the host's
// event dispatch would, calling every installed handler. A registration starts in
// `registeredStatus`; announce() changes every registration's state as a desktop service
// answering later would.
class FakeHotkeyService final : public HotkeyService {
public:
    struct Registration {
        quint32 keyCode;
        quint32 carbonModifiers;
        HotkeyIdentifier identifier;
        HotkeyStatus status;
    };

    bool refuseHandlers = false;
    bool refuseHotkeys = false;
    HotkeyStatus registeredStatus{HotkeyStatus::State::live, {}, {}, {}};
    HotkeyRoute shownRoute{HotkeyRoute::Kind::grab, QStringLiteral("a fake"), {}, false};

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
        hotkeys.emplace(next, Registration{keyCode, carbonModifiers, identifier, registeredStatus});
        return next++;
    }
    void unregisterHotkey(HotkeyRef hotkey) override { hotkeys.erase(hotkey); }
    HotkeyRoute route() const override { return shownRoute; }
    HotkeyStatus status(HotkeyRef hotkey) const override
    {
        const auto found = hotkeys.find(hotkey);
        return found == hotkeys.end() ? HotkeyStatus{HotkeyStatus::State::refused, {}, {}, {}}
                                      : found->second.status;
    }
    void setStatusHandler(StatusHandler handler) override { statusHandler = std::move(handler); }
    void bindOnRequest(HotkeyRef hotkey) override { bindRequests.push_back(hotkey); }

    void announce(const HotkeyStatus &status)
    {
        const auto current = hotkeys;
        for (const auto &[reference, registration] : current) {
            hotkeys.at(reference).status = status;
            if (statusHandler)
                statusHandler(reference, status);
        }
    }

    void press()
    {
        const auto current = handlers;
        for (const auto &[reference, handler] : current)
            handler(hotkeys.empty() ? HotkeyIdentifier{} : hotkeys.begin()->second.identifier);
    }

    std::map<HotkeyHandlerRef, PressedHandler> handlers;
    std::map<HotkeyRef, Registration> hotkeys;
    StatusHandler statusHandler;
    std::vector<HotkeyRef> bindRequests;

private:
    quint64 next = 1;
};

} // namespace pelorin::test
