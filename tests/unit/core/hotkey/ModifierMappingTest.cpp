#include "core/hotkey/ModifierMapping.h"

#include "core/hotkey/HotkeyCombo.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(ModifierMapping, CarbonModifiersAndQtModifiers)
{
    using namespace CarbonModifier;
    const struct {
        quint32 carbon;
        Qt::KeyboardModifiers qt;
    } cases[] = {
        {command, Qt::MetaModifier},
        {option, Qt::AltModifier},
        {control, Qt::ControlModifier},
        {shift, Qt::ShiftModifier},
        {command | option | control | shift,
         Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier},
        {0, Qt::NoModifier},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ModifierMapping::qtModifiers(c.carbon), c.qt) << c.carbon;
        EXPECT_EQ(ModifierMapping::carbonModifiers(c.qt), c.carbon) << c.carbon;
    }
    EXPECT_EQ(ModifierMapping::carbonModifiers(Qt::KeypadModifier | Qt::GroupSwitchModifier), 0u);
}

} // namespace
} // namespace pelorin
