/*
 * Checks how one hotkey, a key code with a mask of Carbon modifiers, is written for GNOME, Sway,
 * Hyprland, the portal and Qt. The first test compares all five notations for the same
 * combination; the second expects empty text from the four textual ones when the key has no name.
 */
#include "platform/linux/desktop/ShortcutNotation.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using namespace CarbonModifier;

TEST(ShortcutNotation, WritesEachDesktopsNotation)
{
    // Each row gives one combination and its five forms. Key 49 with control and option becomes
    // <Control><Alt>space for GNOME but Ctrl+Mod1+space for Sway. Modifiers come out in a fixed
    // order, control, option, shift, command, and the strings must match exactly, down to
    // Hyprland's comma before the key.
    const struct {
        HotkeyCombo combo;
        const char *gnome;
        const char *sway;
        const char *hyprland;
        const char *portal;
        // Qt tells the keypad's Enter from the main one by Key_Enter together with KeypadModifier,
        // so that row needs the extra modifier.
        QKeyCombination qt;
    } cases[] = {
        {{49, control | option},
         "<Control><Alt>space",
         "Ctrl+Mod1+space",
         "CTRL ALT, space",
         "CTRL+ALT+space",
         Qt::CTRL | Qt::ALT | Qt::Key_Space},
        {HotkeyCombo::defaultCombo(), "<Alt>Tab", "Mod1+Tab", "ALT, Tab", "ALT+Tab",
         Qt::ALT | Qt::Key_Tab},
        // Every modifier, in each desktop's words; Command is Super.
        {{40, control | option | shift | command},
         "<Control><Alt><Shift><Super>k",
         "Ctrl+Mod1+Shift+Mod4+k",
         "CTRL ALT SHIFT SUPER, k",
         "CTRL+ALT+SHIFT+LOGO+k",
         Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::META | Qt::Key_K},
        {{96, shift}, "<Shift>F5", "Shift+F5", "SHIFT, F5", "SHIFT+F5", Qt::SHIFT | Qt::Key_F5},
        {{76, command},
         "<Super>KP_Enter",
         "Mod4+KP_Enter",
         "SUPER, KP_Enter",
         "LOGO+KP_Enter",
         QKeyCombination(Qt::MetaModifier | Qt::KeypadModifier, Qt::Key_Enter)},
        {{116, control},
         "<Control>Page_Up",
         "Ctrl+Page_Up",
         "CTRL, Page_Up",
         "CTRL+Page_Up",
         Qt::CTRL | Qt::Key_PageUp},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gnome);
        EXPECT_EQ(ShortcutNotation::gnomeAccelerator(c.combo), QLatin1String(c.gnome));
        EXPECT_EQ(ShortcutNotation::swayBinding(c.combo), QLatin1String(c.sway));
        EXPECT_EQ(ShortcutNotation::hyprlandBinding(c.combo), QLatin1String(c.hyprland));
        EXPECT_EQ(ShortcutNotation::portalTrigger(c.combo), QLatin1String(c.portal));
        // toCombined packs modifiers and key into one integer, the form qtKeyCode returns.
        EXPECT_EQ(ShortcutNotation::qtKeyCode(c.combo), c.qt.toCombined());
    }
}

TEST(ShortcutNotation, AKeyWithoutANameGivesNothing)
{
    // The ISO section key and Shift itself have no name of their own on a desktop.
    for (const quint32 keyCode : {10u, 56u, 200u}) {
        // The modifier is valid, so an empty result shows that the whole shortcut is dropped, not
        // cut down to a bare "Ctrl+".
        const HotkeyCombo combo{keyCode, control};
        EXPECT_TRUE(ShortcutNotation::gnomeAccelerator(combo).isEmpty()) << keyCode;
        EXPECT_TRUE(ShortcutNotation::swayBinding(combo).isEmpty()) << keyCode;
        EXPECT_TRUE(ShortcutNotation::hyprlandBinding(combo).isEmpty()) << keyCode;
        EXPECT_TRUE(ShortcutNotation::portalTrigger(combo).isEmpty()) << keyCode;
    }
}

} // namespace
} // namespace pelorin
