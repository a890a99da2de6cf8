/*
 * Writes one stored combination in the form each desktop's shortcut settings read. The text
 * notations share a key-name lookup and a helper that lists the held modifiers in a fixed order,
 * and differ in modifier names and punctuation. The Qt key code takes a separate path through Qt's
 * own key and modifier values.
 */
#include "platform/linux/desktop/ShortcutNotation.h"

#include "core/hotkey/ModifierMapping.h"
#include "core/hotkey/QtKeyMapping.h"
#include "platform/linux/desktop/KeySymbols.h"

#include <QStringList>
#include <array>

namespace pelorin::ShortcutNotation {

namespace {

// A desktop's names of Control, Option (Alt), Shift and Command (Super), in that order.
using ModifierNames = std::array<const char *, 4>;

QStringList modifierNames(quint32 carbonModifiers, const ModifierNames &names)
{
    // Entry i here pairs with names[i], so both arrays must keep the same order. Other bits in
    // carbonModifiers are dropped.
    const std::array<quint32, 4> bits{CarbonModifier::control, CarbonModifier::option,
                                      CarbonModifier::shift, CarbonModifier::command};
    QStringList held;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (carbonModifiers & bits[i])
            held << QLatin1String(names[i]);
    }
    return held;
}

QString joined(const HotkeyCombo &combo, const ModifierNames &names, QChar separator)
{
    const QString key = KeySymbols::name(combo.keyCode);
    if (key.isEmpty())
        return {};
    // With no modifier held the list is the key alone, so no separator is written.
    return (modifierNames(combo.carbonModifiers, names) << key).join(separator);
}

} // namespace

QString gnomeAccelerator(const HotkeyCombo &combo)
{
    const QString key = KeySymbols::name(combo.keyCode);
    if (key.isEmpty())
        return {};
    QString accelerator;
    for (const QString &modifier :
         modifierNames(combo.carbonModifiers, {"Control", "Alt", "Shift", "Super"}))
        accelerator += u'<' + modifier + u'>';
    return accelerator + key;
}

QString swayBinding(const HotkeyCombo &combo)
{
    return joined(combo, {"Ctrl", "Mod1", "Shift", "Mod4"}, u'+');
}

QString hyprlandBinding(const HotkeyCombo &combo)
{
    const QString key = KeySymbols::name(combo.keyCode);
    if (key.isEmpty())
        return {};
    // The comma stays even without modifiers: a bare space key gives ", space".
    return modifierNames(combo.carbonModifiers, {"CTRL", "ALT", "SHIFT", "SUPER"}).join(u' ') +
           QStringLiteral(", ") + key;
}

QString portalTrigger(const HotkeyCombo &combo)
{
    return joined(combo, {"CTRL", "ALT", "SHIFT", "LOGO"}, u'+');
}

std::optional<int> qtKeyCode(const HotkeyCombo &combo)
{
    const std::optional<QtKeyMapping::QtKey> key = QtKeyMapping::qtKey(combo.keyCode);
    if (!key)
        return std::nullopt;
    Qt::KeyboardModifiers modifiers = ModifierMapping::qtModifiers(combo.carbonModifiers);
    // Qt gives keypad digits the same key values as the main row; this flag tells them apart.
    if (key->keypad)
        modifiers |= Qt::KeypadModifier;
    // Modifier flags lie above the key values, so both fit in one int: Qt::ControlModifier with
    // Qt::Key_Space gives 0x04000020.
    return int(key->key) | int(modifiers.toInt());
}

} // namespace pelorin::ShortcutNotation
