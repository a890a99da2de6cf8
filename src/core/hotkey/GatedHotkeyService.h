#pragma once

#include "core/host/HotkeyService.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pelorin {

// A route that serves only where a condition holds, learned once and later (the desktop's
// version, asked over the bus): registrations wait, pending, for the answer; where it holds they
// go to the route, where not they turn unavailable with the reason, so that the next route is
// tried. Main thread only.
class GatedHotkeyService final : public HotkeyService {
public:
    // `holds` and, when it does not, why.
    using Answer = std::function<void(bool holds, const QString &reason)>;
    // Asks; calls the answer once, from the event loop.
    using Check = std::function<void(Answer)>;

    GatedHotkeyService(std::unique_ptr<HotkeyService> route, Check check);
    ~GatedHotkeyService() override;
    GatedHotkeyService(const GatedHotkeyService &) = delete;
    GatedHotkeyService &operator=(const GatedHotkeyService &) = delete;

    std::optional<HotkeyHandlerRef> installPressedHandler(PressedHandler handler) override
    {
        return route_->installPressedHandler(std::move(handler));
    }
    void removeHandler(HotkeyHandlerRef handler) override { route_->removeHandler(handler); }
    std::optional<HotkeyRef> registerHotkey(quint32 keyCode, quint32 carbonModifiers,
                                            HotkeyIdentifier identifier) override;
    void unregisterHotkey(HotkeyRef hotkey) override;
    HotkeyRoute route() const override { return route_->route(); }
    HotkeyStatus status(HotkeyRef hotkey) const override;
    void setStatusHandler(StatusHandler handler) override { statusHandler_ = std::move(handler); }
    void bindOnRequest(HotkeyRef hotkey) override;
    void forgetBinding() override { route_->forgetBinding(); }

private:
    enum class Gate { unasked, asking, open, closed };
    struct Registration {
        quint32 keyCode = 0;
        quint32 carbonModifiers = 0;
        HotkeyIdentifier identifier;
        std::optional<HotkeyRef> routed;
    };

    void answered(bool holds, const QString &reason);
    void tell(HotkeyRef hotkey);

    std::unique_ptr<HotkeyService> route_;
    Check check_;
    Gate gate_ = Gate::unasked;
    QString reason_;
    std::map<HotkeyRef, Registration> registrations_;
    StatusHandler statusHandler_;
    quint64 nextReference_ = 1;
    // Answers that come after the service went are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pelorin
