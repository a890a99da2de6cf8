#include "core/hotkey/GatedHotkeyService.h"

namespace pelorin {

GatedHotkeyService::GatedHotkeyService(std::unique_ptr<HotkeyService> route, Check check)
    : route_(std::move(route))
    , check_(std::move(check))
{
    route_->setStatusHandler([this](HotkeyRef routed, const HotkeyStatus &status) {
        for (const auto &[reference, registration] : registrations_) {
            if (registration.routed == routed && statusHandler_)
                statusHandler_(reference, status);
        }
    });
}

GatedHotkeyService::~GatedHotkeyService()
{
    *alive_ = false;
    for (const auto &[reference, registration] : registrations_) {
        if (registration.routed)
            route_->unregisterHotkey(*registration.routed);
    }
    route_->setStatusHandler(nullptr);
}

std::optional<HotkeyRef> GatedHotkeyService::registerHotkey(quint32 keyCode,
                                                            quint32 carbonModifiers,
                                                            HotkeyIdentifier identifier)
{
    Registration registration{keyCode, carbonModifiers, identifier, std::nullopt};
    if (gate_ == Gate::open) {
        registration.routed = route_->registerHotkey(keyCode, carbonModifiers, identifier);
        if (!registration.routed)
            return std::nullopt;
    }
    const HotkeyRef reference = nextReference_++;
    registrations_.emplace(reference, registration);
    if (gate_ == Gate::unasked) {
        gate_ = Gate::asking;
        check_([this, alive = std::weak_ptr<bool>(alive_)](bool holds, const QString &reason) {
            if (const std::shared_ptr<bool> living = alive.lock(); living && *living)
                answered(holds, reason);
        });
    }
    return reference;
}

void GatedHotkeyService::unregisterHotkey(HotkeyRef hotkey)
{
    const auto found = registrations_.find(hotkey);
    if (found == registrations_.end())
        return;
    if (found->second.routed)
        route_->unregisterHotkey(*found->second.routed);
    registrations_.erase(found);
}

HotkeyStatus GatedHotkeyService::status(HotkeyRef hotkey) const
{
    const auto found = registrations_.find(hotkey);
    if (found == registrations_.end())
        return {HotkeyStatus::State::refused};
    switch (gate_) {
    case Gate::unasked:
    case Gate::asking:
        return {HotkeyStatus::State::pending};
    case Gate::closed:
        return {HotkeyStatus::State::unavailable, {}, reason_};
    case Gate::open:
        break;
    }
    return found->second.routed ? route_->status(*found->second.routed)
                                : HotkeyStatus{HotkeyStatus::State::refused};
}

void GatedHotkeyService::bindOnRequest(HotkeyRef hotkey)
{
    const auto found = registrations_.find(hotkey);
    if (found != registrations_.end() && found->second.routed)
        route_->bindOnRequest(*found->second.routed);
}

void GatedHotkeyService::answered(bool holds, const QString &reason)
{
    gate_ = holds ? Gate::open : Gate::closed;
    reason_ = reason;
    std::vector<HotkeyRef> waiting;
    for (auto &[reference, registration] : registrations_) {
        if (holds)
            registration.routed = route_->registerHotkey(
                registration.keyCode, registration.carbonModifiers, registration.identifier);
        waiting.push_back(reference);
    }
    for (const HotkeyRef reference : waiting)
        tell(reference);
}

void GatedHotkeyService::tell(HotkeyRef hotkey)
{
    // The handler may move every registration elsewhere, this one included.
    if (statusHandler_ && registrations_.count(hotkey))
        statusHandler_(hotkey, status(hotkey));
}

} // namespace pelorin
