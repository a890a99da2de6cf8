#pragma once

#include "core/host/HotkeyService.h"

#include <map>
#include <memory>
#include <vector>

namespace pelorin {

// The desktop's shortcut routes in the order they are worth trying. Registrations go to the first
// route that serves; a route that turns out unavailable (no such service on the bus, the desktop
// refused the session) hands every registration to the next, under the same references. The last
// route is kept whatever it answers, so that its status is what the user sees. Main thread only.
class FallbackHotkeyService final : public HotkeyService {
public:
    // `routes` is not empty.
    explicit FallbackHotkeyService(std::vector<std::unique_ptr<HotkeyService>> routes);
    ~FallbackHotkeyService() override;
    FallbackHotkeyService(const FallbackHotkeyService &) = delete;
    FallbackHotkeyService &operator=(const FallbackHotkeyService &) = delete;

    std::optional<HotkeyHandlerRef> installPressedHandler(PressedHandler handler) override;
    void removeHandler(HotkeyHandlerRef handler) override;
    std::optional<HotkeyRef> registerHotkey(quint32 keyCode, quint32 carbonModifiers,
                                            HotkeyIdentifier identifier) override;
    void unregisterHotkey(HotkeyRef hotkey) override;
    HotkeyRoute route() const override { return current().route(); }
    HotkeyStatus status(HotkeyRef hotkey) const override;
    void setStatusHandler(StatusHandler handler) override { statusHandler_ = std::move(handler); }
    void bindOnRequest(HotkeyRef hotkey) override;
    void forgetBinding() override { current().forgetBinding(); }

    // The route now in use: its place in the list given at construction.
    std::size_t currentIndex() const { return current_; }
    HotkeyService &current() const { return *routes_[current_]; }

private:
    struct Registration {
        quint32 keyCode = 0;
        quint32 carbonModifiers = 0;
        HotkeyIdentifier identifier;
        std::optional<HotkeyRef> routed; // the current route's reference
    };

    bool isLast() const { return current_ + 1 == routes_.size(); }
    // Whether the current route serves at all: a pressed handler of ours on it.
    bool attachToCurrent();
    void detachFromCurrent();
    // Registers on the current route, moving on while routes are unavailable. False: refused.
    bool route(Registration &registration);
    // Hands every registration to the next route that serves, or to the last.
    void moveToNextRoute();
    bool anyUnavailable() const;
    void handleRouteStatus(std::size_t routeIndex, HotkeyRef routed, const HotkeyStatus &status);
    void forwardPress(HotkeyIdentifier identifier);

    std::vector<std::unique_ptr<HotkeyService>> routes_;
    std::size_t current_ = 0;
    std::optional<HotkeyHandlerRef> routeHandler_; // ours, on the current route
    std::map<HotkeyHandlerRef, PressedHandler> handlers_;
    std::map<HotkeyRef, Registration> registrations_;
    StatusHandler statusHandler_;
    quint64 nextReference_ = 1;
};

} // namespace pelorin
