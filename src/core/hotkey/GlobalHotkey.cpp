#include "core/hotkey/GlobalHotkey.h"

#include <QPointer>

namespace pelorin {

GlobalHotkey::GlobalHotkey(HotkeyService &service, QObject *parent)
    : QObject(parent)
    , service_(service)
{
    service_.setStatusHandler(
        [self = QPointer<GlobalHotkey>(this)](HotkeyRef hotkey, const HotkeyStatus &status) {
            if (self && self->hotKeyRef_ == hotkey)
                emit self->statusChanged(status);
        });
}

GlobalHotkey::~GlobalHotkey()
{
    unregister();
    service_.setStatusHandler(nullptr);
}

HotkeyStatus GlobalHotkey::status() const
{
    if (!hotKeyRef_)
        return {HotkeyStatus::State::refused, {}, {}, {}};
    return service_.status(*hotKeyRef_);
}

void GlobalHotkey::bindOnRequest()
{
    if (hotKeyRef_)
        service_.bindOnRequest(*hotKeyRef_);
}

bool GlobalHotkey::registerCombo(const HotkeyCombo &combo, std::function<void()> onPress)
{
    unregister();
    callback_ = std::move(onPress);

    // The handler refers to this object weakly: a press queued before destruction does nothing.
    handlerRef_ =
        service_.installPressedHandler([self = QPointer<GlobalHotkey>(this)](HotkeyIdentifier) {
            if (self)
                self->handlePressed();
        });
    if (!handlerRef_)
        return false;

    hotKeyRef_ = service_.registerHotkey(combo.keyCode, combo.carbonModifiers, identifier);
    if (hotKeyRef_)
        return true;

    service_.removeHandler(*handlerRef_);
    handlerRef_.reset();
    return false;
}

void GlobalHotkey::unregister()
{
    if (hotKeyRef_) {
        service_.unregisterHotkey(*hotKeyRef_);
        hotKeyRef_.reset();
    }
    if (handlerRef_) {
        service_.removeHandler(*handlerRef_);
        handlerRef_.reset();
    }
    callback_ = nullptr;
}

void GlobalHotkey::handlePressed()
{
    // The action runs later, so it never runs inside the handler; a press that arrives after
    // unregister finds no callback.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A copy: the action may register again, which replaces callback_.
            if (const std::function<void()> callback = callback_)
                callback();
        },
        Qt::QueuedConnection);
}

} // namespace pelorin
