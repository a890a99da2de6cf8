#include "core/hotkey/ModifierMapping.h"

#include "core/hotkey/HotkeyCombo.h"

#include <array>
#include <utility>

namespace pelorin::ModifierMapping {

namespace {

constexpr std::array<std::pair<quint32, Qt::KeyboardModifier>, 4> modifiers{{
    {CarbonModifier::command, Qt::MetaModifier},
    {CarbonModifier::option, Qt::AltModifier},
    {CarbonModifier::control, Qt::ControlModifier},
    {CarbonModifier::shift, Qt::ShiftModifier},
}};

} // namespace

Qt::KeyboardModifiers qtModifiers(quint32 carbonModifiers)
{
    Qt::KeyboardModifiers result;
    for (const auto &[carbon, qt] : modifiers) {
        if (carbonModifiers & carbon)
            result |= qt;
    }
    return result;
}

quint32 carbonModifiers(Qt::KeyboardModifiers qtModifiers)
{
    quint32 result = 0;
    for (const auto &[carbon, qt] : modifiers) {
        if (qtModifiers & qt)
            result |= carbon;
    }
    return result;
}

} // namespace pelorin::ModifierMapping
