#pragma once

#include <QtCore/qnamespace.h>
#include <QtGlobal>
#include <optional>

namespace pelorin {

// Qt's keys as the stored macOS virtual key codes (ANSI layout) and back, for the views that
// record and show the hotkey. A shifted symbol is the key it sits on ("!" is the 1 key), as on a
// US keyboard; keypad keys are told apart by the keypad modifier.
namespace QtKeyMapping {

struct QtKey {
    Qt::Key key;
    bool keypad = false;

    friend bool operator==(const QtKey &, const QtKey &) = default;
};

// Nothing for modifier keys and keys without a macOS counterpart (media keys, Print …).
std::optional<quint32> keyCode(int qtKey, bool keypad);
// Nothing for a key code that is no key of an ANSI keyboard.
std::optional<QtKey> qtKey(quint32 keyCode);

// Whether the key is a modifier key itself (Shift, Control, Alt, Super, Caps Lock …), which a
// recorder waits past.
bool isModifierKey(int qtKey);

// Qt's modifiers as event modifier flags (EventModifierFlag), the form a key press is logged in
// and HotkeyCombo::carbonModifiersFrom reads.
quint64 eventModifierFlags(Qt::KeyboardModifiers modifiers);

} // namespace QtKeyMapping

} // namespace pelorin
