#include "platform/linux/desktop/KeySymbols.h"

#include "core/hotkey/HotkeyCombo.h"

#include <algorithm>
#include <array>

namespace pelorin::KeySymbols {

namespace {

// macOS virtual key code → X11 keysym and its name, for every non-modifier key of an ANSI keyboard.
// Letter keysyms are the lower-case ones the keyboard map lists first.
struct Key {
    quint32 keyCode;
    quint32 keysym;
    const char *name; // the keysym's XKB name
};

constexpr std::array<Key, 100> keys{{
    // Letters.
    {0, 'a', "a"},
    {11, 'b', "b"},
    {8, 'c', "c"},
    {2, 'd', "d"},
    {14, 'e', "e"},
    {3, 'f', "f"},
    {5, 'g', "g"},
    {4, 'h', "h"},
    {34, 'i', "i"},
    {38, 'j', "j"},
    {40, 'k', "k"},
    {37, 'l', "l"},
    {46, 'm', "m"},
    {45, 'n', "n"},
    {31, 'o', "o"},
    {35, 'p', "p"},
    {12, 'q', "q"},
    {15, 'r', "r"},
    {1, 's', "s"},
    {17, 't', "t"},
    {32, 'u', "u"},
    {9, 'v', "v"},
    {13, 'w', "w"},
    {7, 'x', "x"},
    {16, 'y', "y"},
    {6, 'z', "z"},
    // Digits of the main block.
    {29, '0', "0"},
    {18, '1', "1"},
    {19, '2', "2"},
    {20, '3', "3"},
    {21, '4', "4"},
    {23, '5', "5"},
    {22, '6', "6"},
    {26, '7', "7"},
    {28, '8', "8"},
    {25, '9', "9"},
    // Punctuation: grave, minus, equal, brackets, backslash, semicolon, apostrophe, comma,
    // period, slash.
    {50, 0x60, "grave"},
    {27, 0x2d, "minus"},
    {24, 0x3d, "equal"},
    {33, 0x5b, "bracketleft"},
    {30, 0x5d, "bracketright"},
    {42, 0x5c, "backslash"},
    {41, 0x3b, "semicolon"},
    {39, 0x27, "apostrophe"},
    {43, 0x2c, "comma"},
    {47, 0x2e, "period"},
    {44, 0x2f, "slash"},
    // Space, Return, Tab, Escape, Delete (BackSpace) and Forward Delete (Delete).
    {49, 0x20, "space"},
    {36, 0xff0d, "Return"},
    {48, 0xff09, "Tab"},
    {53, 0xff1b, "Escape"},
    {51, 0xff08, "BackSpace"},
    {117, 0xffff, "Delete"},
    // Help sits where PC keyboards have Insert; Home, End, Page Up, Page Down.
    {114, 0xff63, "Insert"},
    {115, 0xff50, "Home"},
    {119, 0xff57, "End"},
    {116, 0xff55, "Page_Up"},
    {121, 0xff56, "Page_Down"},
    // Arrows: left, up, right, down.
    {123, 0xff51, "Left"},
    {126, 0xff52, "Up"},
    {124, 0xff53, "Right"},
    {125, 0xff54, "Down"},
    // F1 … F20: XK_F1 is 0xffbe and the rest follow in order.
    {122, 0xffbe, "F1"},
    {120, 0xffbf, "F2"},
    {99, 0xffc0, "F3"},
    {118, 0xffc1, "F4"},
    {96, 0xffc2, "F5"},
    {97, 0xffc3, "F6"},
    {98, 0xffc4, "F7"},
    {100, 0xffc5, "F8"},
    {101, 0xffc6, "F9"},
    {109, 0xffc7, "F10"},
    {103, 0xffc8, "F11"},
    {111, 0xffc9, "F12"},
    {105, 0xffca, "F13"},
    {107, 0xffcb, "F14"},
    {113, 0xffcc, "F15"},
    {106, 0xffcd, "F16"},
    {64, 0xffce, "F17"},
    {79, 0xffcf, "F18"},
    {80, 0xffd0, "F19"},
    {90, 0xffd1, "F20"},
    // Keypad: 0 … 9, decimal, multiply, plus, minus, divide, equals, Enter, Clear.
    {82, 0xffb0, "KP_0"},
    {83, 0xffb1, "KP_1"},
    {84, 0xffb2, "KP_2"},
    {85, 0xffb3, "KP_3"},
    {86, 0xffb4, "KP_4"},
    {87, 0xffb5, "KP_5"},
    {88, 0xffb6, "KP_6"},
    {89, 0xffb7, "KP_7"},
    {91, 0xffb8, "KP_8"},
    {92, 0xffb9, "KP_9"},
    {65, 0xffae, "KP_Decimal"},
    {67, 0xffaa, "KP_Multiply"},
    {69, 0xffab, "KP_Add"},
    {78, 0xffad, "KP_Subtract"},
    {75, 0xffaf, "KP_Divide"},
    {81, 0xffbd, "KP_Equal"},
    {76, 0xff8d, "KP_Enter"},
    {71, 0xff0b, "Clear"},
}};

} // namespace

std::optional<quint32> keysym(quint32 keyCode)
{
    const auto found = std::find_if(keys.begin(), keys.end(),
                                    [keyCode](const Key &key) { return key.keyCode == keyCode; });
    return found == keys.end() ? std::nullopt : std::optional(found->keysym);
}

std::optional<quint32> keyCode(quint32 keysym)
{
    if (keysym >= 'A' && keysym <= 'Z')
        keysym += 'a' - 'A';
    const auto found = std::find_if(keys.begin(), keys.end(),
                                    [keysym](const Key &key) { return key.keysym == keysym; });
    return found == keys.end() ? std::nullopt : std::optional(found->keyCode);
}

QString name(quint32 keyCode)
{
    const auto found = std::find_if(keys.begin(), keys.end(),
                                    [keyCode](const Key &key) { return key.keyCode == keyCode; });
    return found == keys.end() ? QString() : QLatin1String(found->name);
}

} // namespace pelorin::KeySymbols
