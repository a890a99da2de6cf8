#include "core/hotkey/QtKeyMapping.h"

#include "core/hotkey/HotkeyCombo.h"
#include "core/hotkey/KeyCodeNames.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(QtKeyMapping, KeysBecomeTheMacOSKeyCodes)
{
    const struct {
        int key;
        bool keypad;
        std::optional<quint32> expected;
    } cases[] = {
        {Qt::Key_A, false, 0},
        {Qt::Key_K, false, 40},
        {Qt::Key_Space, false, 49},
        {Qt::Key_Tab, false, 48},
        // Shift+Tab.
        {Qt::Key_Backtab, false, 48},
        {Qt::Key_Escape, false, 53},
        {Qt::Key_Return, false, 36},
        {Qt::Key_F5, false, 96},
        {Qt::Key_F20, false, 90},
        {Qt::Key_Insert, false, 114},
        {Qt::Key_Delete, false, 117},
        {Qt::Key_Backspace, false, 51},
        // Shifted symbols are the key they sit on, not the keypad key of the same symbol.
        {Qt::Key_Exclam, false, 18},
        {Qt::Key_Plus, false, 24},
        {Qt::Key_Asterisk, false, 28},
        {Qt::Key_Question, false, 44},
        {Qt::Key_AsciiTilde, false, 50},
        // The keypad.
        {Qt::Key_1, true, 83},
        {Qt::Key_Plus, true, 69},
        {Qt::Key_Asterisk, true, 67},
        {Qt::Key_Enter, true, 76},
        {Qt::Key_Enter, false, 76},
        // Keypad arrows with Num Lock off are the arrows.
        {Qt::Key_Left, true, 123},
        // Nothing to store.
        {Qt::Key_Control, false, std::nullopt},
        {Qt::Key_Meta, false, std::nullopt},
        {Qt::Key_Print, false, std::nullopt},
        {Qt::Key_VolumeUp, false, std::nullopt},
        {Qt::Key_F21, false, std::nullopt},
        {Qt::Key_unknown, false, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QtKeyMapping::keyCode(c.key, c.keypad), c.expected)
            << std::hex << c.key << " keypad=" << c.keypad;
    }
}

TEST(QtKeyMapping, EveryNamedKeyCodeHasAQtKeyThatMapsBack)
{
    for (quint32 code = 0; code < 128; ++code) {
        const std::optional<QtKeyMapping::QtKey> key = QtKeyMapping::qtKey(code);
        if (KeyCodeNames::name(code) != QString(QChar(0x00B7))) {
            EXPECT_TRUE(key.has_value()) << code;
        }
        if (key) {
            EXPECT_EQ(QtKeyMapping::keyCode(key->key, key->keypad), code) << code;
        }
    }
    EXPECT_EQ(QtKeyMapping::qtKey(48), (QtKeyMapping::QtKey{Qt::Key_Tab, false}));
    EXPECT_EQ(QtKeyMapping::qtKey(76), (QtKeyMapping::QtKey{Qt::Key_Enter, true}));
    // The ISO key beside the left Shift and the modifier keys themselves have none.
    EXPECT_FALSE(QtKeyMapping::qtKey(10).has_value());
    EXPECT_FALSE(QtKeyMapping::qtKey(55).has_value());
}

TEST(QtKeyMapping, ModifierKeysAreToldApart)
{
    for (const int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_AltGr,
                          Qt::Key_Super_L, Qt::Key_CapsLock})
        EXPECT_TRUE(QtKeyMapping::isModifierKey(key)) << std::hex << key;
    for (const int key : {Qt::Key_A, Qt::Key_Space, Qt::Key_Escape, Qt::Key_F1})
        EXPECT_FALSE(QtKeyMapping::isModifierKey(key)) << std::hex << key;
}

TEST(QtKeyMapping, ModifiersBecomeEventFlagsAndThenCarbonBits)
{
    const struct {
        Qt::KeyboardModifiers modifiers;
        quint64 flags;
        quint32 carbon;
    } cases[] = {
        {Qt::NoModifier, 0, 0},
        {Qt::ControlModifier | Qt::AltModifier, 0xC0000, 0x1800},
        {Qt::ShiftModifier, 0x20000, 0x0200},
        {Qt::MetaModifier, 0x100000, 0x0100},
        // The keypad flag is logged but is no modifier of a combination.
        {Qt::KeypadModifier, 0x200000, 0},
        {Qt::GroupSwitchModifier, 0, 0},
    };
    for (const auto &c : cases) {
        const quint64 flags = QtKeyMapping::eventModifierFlags(c.modifiers);
        EXPECT_EQ(flags, c.flags) << c.modifiers.toInt();
        EXPECT_EQ(HotkeyCombo::carbonModifiersFrom(flags), c.carbon) << c.modifiers.toInt();
    }
}

} // namespace
} // namespace pelorin
