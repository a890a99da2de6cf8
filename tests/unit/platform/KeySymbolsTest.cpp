/*
 * Pins the table between key codes and X11 keysyms in both directions. A written list fixes single
 * pairs, a sweep over the codes 0 to 127 checks that the lookups invert each other, and a last
 * test covers symbols and codes with no counterpart.
 */
#include "platform/linux/desktop/KeySymbols.h"

#include "core/hotkey/HotkeyCombo.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(KeySymbols, MapsAnsiKeysToKeysyms)
{
    const struct {
        quint32 keyCode;
        quint32 keysym;
    } cases[] = {
        {0, 'a'},      {6, 'z'},      {29, '0'},     {25, '9'},     {50, '`'},     {27, '-'},
        {24, '='},     {33, '['},     {30, ']'},     {42, '\\'},    {41, ';'},     {39, '\''},
        {43, ','},     {47, '.'},     {44, '/'},     {49, ' '},     {36, 0xff0d},  {48, 0xff09},
        {53, 0xff1b},  {51, 0xff08},  {117, 0xffff}, {123, 0xff51}, {126, 0xff52}, {124, 0xff53},
        {125, 0xff54}, {122, 0xffbe}, {111, 0xffc9}, {105, 0xffca}, {90, 0xffd1},  {82, 0xffb0},
        {92, 0xffb9},  {76, 0xff8d},  {65, 0xffae},  {81, 0xffbd},  {115, 0xff50},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KeySymbols::keysym(c.keyCode), c.keysym) << c.keyCode;
        EXPECT_EQ(KeySymbols::keyCode(c.keysym), c.keyCode) << c.keysym;
    }
}

TEST(KeySymbols, EveryMappedKeyRoundTripsAndEveryNamedKeyIsMapped)
{
    // The checks below run only for codes that have a keysym, so an entry dropped from the table
    // would go unnoticed without this count.
    int mapped = 0;
    for (quint32 keyCode = 0; keyCode < 128; ++keyCode) {
        if (const auto keysym = KeySymbols::keysym(keyCode)) {
            ++mapped;
            EXPECT_EQ(KeySymbols::keyCode(*keysym), keyCode) << keyCode;
            EXPECT_FALSE(KeySymbols::name(keyCode).isEmpty()) << keyCode;
        }
        // Keys with a display name must be reachable on X11.
        if (HotkeyCombo{keyCode, 0}.displayString() != QStringLiteral("·")) {
            // The block above skips unmapped codes, so this is the check that catches a key with a
            // display name but no keysym.
            EXPECT_TRUE(KeySymbols::keysym(keyCode).has_value()) << keyCode;
        }
    }
    // Letters, digits, punctuation, F1-F20, arrows, keypad and the named keys of an ANSI keyboard.
    EXPECT_EQ(mapped, 100);
}

TEST(KeySymbols, UpperCaseLettersAndUnknownSymbols)
{
    // Codes 0 and 6 give lower-case 'a' and 'z', so the round trip does not try upper-case
    // letters.
    EXPECT_EQ(KeySymbols::keyCode('Q'), 12u);
    EXPECT_EQ(KeySymbols::keyCode(0xffe9), std::nullopt); // Alt_L is a modifier
    EXPECT_EQ(KeySymbols::keysym(10), std::nullopt);      // ISO section key
    EXPECT_EQ(KeySymbols::keysym(56), std::nullopt);      // Shift
}

} // namespace
} // namespace pelorin
