#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace pelorin {

// Carbon modifier bits, the form the hotkey is stored in. No other bit is ever set by Pelorin.
namespace CarbonModifier {
inline constexpr quint32 command = 0x0100;
inline constexpr quint32 shift = 0x0200;
inline constexpr quint32 option = 0x0800;
inline constexpr quint32 control = 0x1000;
} // namespace CarbonModifier

// Event modifier flags, the form a recorded key press and a menu item's modifier mask take.
namespace EventModifierFlag {
inline constexpr quint64 capsLock = 0x10000;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;
inline constexpr quint64 command = 0x100000;
inline constexpr quint64 numericPad = 0x200000;
inline constexpr quint64 help = 0x400000;
inline constexpr quint64 function = 0x800000;
} // namespace EventModifierFlag

// The global hotkey: a macOS virtual key code (ANSI layout) plus Carbon modifier bits. The key
// code stays the stored identity on every platform; the platform layer translates it.
struct HotkeyCombo {
    quint32 keyCode = 48;
    quint32 carbonModifiers = CarbonModifier::option;

    // Option-Tab.
    static constexpr HotkeyCombo defaultCombo() { return {48, CarbonModifier::option}; }

    // Modifier symbols in the fixed order ⌃ ⌥ ⇧ ⌘, then the key name: ⌥⇥.
    QString displayString() const;
    QString menuKeyEquivalent() const;
    quint64 menuModifierMask() const;
    static quint32 carbonModifiersFrom(quint64 eventModifierFlags);

    // The persisted form: {"keyCode":48,"carbonModifiers":2048}.
    QByteArray toJson() const;
    // Nothing unless both members are present and are integers in 0 … 4294967295; other members
    // are ignored.
    static std::optional<HotkeyCombo> fromJson(const QByteArray &json);

    friend bool operator==(const HotkeyCombo &, const HotkeyCombo &) = default;
};

} // namespace pelorin
