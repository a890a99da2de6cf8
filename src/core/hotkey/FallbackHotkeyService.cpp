#include "core/hotkey/FallbackHotkeyService.h"

#include <QtGlobal>

namespace pelorin {

FallbackHotkeyService::FallbackHotkeyService(std::vector<std::unique_ptr<HotkeyService>> routes)
    : routes_(std::move(routes))
{
    Q_ASSERT(!routes_.empty());
    for (std::size_t index = 0; index < routes_.size(); ++index) {
        routes_[index]->setStatusHandler(
            [this, index](HotkeyRef routed, const HotkeyStatus &status) {
                handleRouteStatus(index, routed, status);
            });
    }
}

FallbackHotkeyService::~FallbackHotkeyService()
{
    for (auto &[reference, registration] : registrations_) {
        if (registration.routed)
            current().unregisterHotkey(*registration.routed);
    }
    detachFromCurrent();
    for (const std::unique_ptr<HotkeyService> &route : routes_)
        route->setStatusHandler(nullptr);
}

bool FallbackHotkeyService::attachToCurrent()
{
    if (!routeHandler_)
        routeHandler_ = current().installPressedHandler(
            [this](HotkeyIdentifier identifier) { forwardPress(identifier); });
    return routeHandler_.has_value();
}

void FallbackHotkeyService::detachFromCurrent()
{
    if (routeHandler_) {
        current().removeHandler(*routeHandler_);
        routeHandler_.reset();
    }
}

std::optional<HotkeyHandlerRef> FallbackHotkeyService::installPressedHandler(PressedHandler handler)
{
    // A route that takes no handler cannot deliver presses: the next one may.
    while (!attachToCurrent() && !isLast())
        moveToNextRoute();
    if (!routeHandler_)
        return std::nullopt;
    const HotkeyHandlerRef reference = nextReference_++;
    handlers_.emplace(reference, std::move(handler));
    return reference;
}

void FallbackHotkeyService::removeHandler(HotkeyHandlerRef handler)
{
    handlers_.erase(handler);
}

void FallbackHotkeyService::forwardPress(HotkeyIdentifier identifier)
{
    // A copy: a handler may remove itself.
    const auto handlers = handlers_;
    for (const auto &[reference, handler] : handlers)
        handler(identifier);
}

bool FallbackHotkeyService::route(Registration &registration)
{
    registration.routed = current().registerHotkey(
        registration.keyCode, registration.carbonModifiers, registration.identifier);
    if (!registration.routed)
        return false;
    if (!isLast() &&
        current().status(*registration.routed).state == HotkeyStatus::State::unavailable)
        moveToNextRoute(); // registers it there too: it is listed already
    return registration.routed.has_value();
}

std::optional<HotkeyRef> FallbackHotkeyService::registerHotkey(quint32 keyCode,
                                                               quint32 carbonModifiers,
                                                               HotkeyIdentifier identifier)
{
    const HotkeyRef reference = nextReference_++;
    auto [entry, inserted] = registrations_.emplace(
        reference, Registration{keyCode, carbonModifiers, identifier, std::nullopt});
    Q_ASSERT(inserted);
    if (!route(entry->second)) {
        registrations_.erase(entry);
        return std::nullopt;
    }
    return reference;
}

void FallbackHotkeyService::unregisterHotkey(HotkeyRef hotkey)
{
    const auto found = registrations_.find(hotkey);
    if (found == registrations_.end())
        return;
    if (found->second.routed)
        current().unregisterHotkey(*found->second.routed);
    registrations_.erase(found);
}

HotkeyStatus FallbackHotkeyService::status(HotkeyRef hotkey) const
{
    const auto found = registrations_.find(hotkey);
    if (found == registrations_.end() || !found->second.routed)
        return {HotkeyStatus::State::refused, {}, {}, {}};
    return current().status(*found->second.routed);
}

void FallbackHotkeyService::bindOnRequest(HotkeyRef hotkey)
{
    const auto found = registrations_.find(hotkey);
    if (found != registrations_.end() && found->second.routed)
        current().bindOnRequest(*found->second.routed);
}

bool FallbackHotkeyService::anyUnavailable() const
{
    for (const auto &[reference, registration] : registrations_) {
        if (registration.routed &&
            current().status(*registration.routed).state == HotkeyStatus::State::unavailable)
            return true;
    }
    return false;
}

void FallbackHotkeyService::moveToNextRoute()
{
    Q_ASSERT(!isLast());
    const bool attached = routeHandler_.has_value() || !handlers_.empty();
    for (;;) {
        for (auto &[reference, registration] : registrations_) {
            if (registration.routed)
                current().unregisterHotkey(*registration.routed);
            registration.routed.reset();
        }
        detachFromCurrent();
        ++current_;
        // A route that takes no pressed handler delivers no presses: no use registering there.
        if (attached && !attachToCurrent() && !isLast())
            continue;
        // One the new route refuses stays without a reference and reads as refused.
        for (auto &[reference, registration] : registrations_) {
            registration.routed = current().registerHotkey(
                registration.keyCode, registration.carbonModifiers, registration.identifier);
        }
        if (isLast() || !anyUnavailable())
            return;
    }
}

void FallbackHotkeyService::handleRouteStatus(std::size_t routeIndex, HotkeyRef routed,
                                              const HotkeyStatus &status)
{
    if (routeIndex != current_)
        return; // a route given up already
    std::optional<HotkeyRef> reference;
    for (const auto &[outer, registration] : registrations_) {
        if (registration.routed == routed)
            reference = outer;
    }
    if (!reference)
        return;
    if (status.state != HotkeyStatus::State::unavailable || isLast()) {
        if (statusHandler_)
            statusHandler_(*reference, status);
        return;
    }
    moveToNextRoute();
    // The new route's answer for every registration: it may be known at once, or pending.
    if (!statusHandler_)
        return;
    const StatusHandler handler = statusHandler_;
    for (const auto &[outer, registration] : registrations_)
        handler(outer, this->status(outer));
}

} // namespace pelorin
