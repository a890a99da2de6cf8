#pragma once

#include "core/host/HotkeyService.h"
#include "core/hotkey/HotkeyCombo.h"

#include <QObject>
#include <functional>
#include <optional>

namespace pelorin {

// One system-wide hotkey. A press runs the action on a later turn of the main loop, never inside
// the service's handler. Holds at most one registration; destruction unregisters. Where the
// desktop's service answers later (over the bus, or once the user agreed), `statusChanged`
// tells how the registration ends up.
class GlobalHotkey final : public QObject {
    Q_OBJECT
public:
    // ('PLRN', 1): the signature packed big-endian into 32 bits.
    static constexpr HotkeyIdentifier identifier{0x504C524E, 1};

    explicit GlobalHotkey(HotkeyService &service, QObject *parent = nullptr);
    ~GlobalHotkey() override;

    // True when the hotkey is registered. Reports failure only through the result.
    bool registerCombo(const HotkeyCombo &combo, std::function<void()> onPress);
    // Safe to call when nothing is registered.
    void unregister();

    bool isRegistered() const { return hotKeyRef_.has_value(); }
    bool hasHandler() const { return handlerRef_.has_value(); }

    HotkeyRoute route() const { return service_.route(); }
    // Refused when nothing is registered.
    HotkeyStatus status() const;
    // For routes that bind on request: asks the service to write the binding now.
    void bindOnRequest();
    // Takes out what the route wrote into the desktop's settings.
    void forgetBinding() { service_.forgetBinding(); }

signals:
    // The registration's state changed after registerCombo returned.
    void statusChanged(const pelorin::HotkeyStatus &status);

private:
    void handlePressed();

    HotkeyService &service_;
    std::optional<HotkeyHandlerRef> handlerRef_;
    std::optional<HotkeyRef> hotKeyRef_;
    std::function<void()> callback_;
};

} // namespace pelorin
