#include "platform/linux/x11/X11KeyMapping.h"

#include "core/hotkey/HotkeyCombo.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pelorin::X11KeyMapping {

namespace {

// macOS virtual key code → X11 keysym, for every non-modifier key of an ANSI keyboard. Letter
// keysyms are the lower-case ones the keyboard map lists first.
constexpr std::array<std::pair<quint32, quint32>, 100> keys{{
    // Letters.
    {0, 'a'},
    {11, 'b'},
    {8, 'c'},
    {2, 'd'},
    {14, 'e'},
    {3, 'f'},
    {5, 'g'},
    {4, 'h'},
    {34, 'i'},
    {38, 'j'},
    {40, 'k'},
    {37, 'l'},
    {46, 'm'},
    {45, 'n'},
    {31, 'o'},
    {35, 'p'},
    {12, 'q'},
    {15, 'r'},
    {1, 's'},
    {17, 't'},
    {32, 'u'},
    {9, 'v'},
    {13, 'w'},
    {7, 'x'},
    {16, 'y'},
    {6, 'z'},
    // Digits of the main block.
    {29, '0'},
    {18, '1'},
    {19, '2'},
    {20, '3'},
    {21, '4'},
    {23, '5'},
    {22, '6'},
    {26, '7'},
    {28, '8'},
    {25, '9'},
    // Punctuation: grave, minus, equal, brackets, backslash, semicolon, apostrophe, comma,
    // period, slash.
    {50, 0x60},
    {27, 0x2d},
    {24, 0x3d},
    {33, 0x5b},
    {30, 0x5d},
    {42, 0x5c},
    {41, 0x3b},
    {39, 0x27},
    {43, 0x2c},
    {47, 0x2e},
    {44, 0x2f},
    // Space, Return, Tab, Escape, Delete (BackSpace) and Forward Delete (Delete).
    {49, 0x20},
    {36, 0xff0d},
    {48, 0xff09},
    {53, 0xff1b},
    {51, 0xff08},
    {117, 0xffff},
    // Help sits where PC keyboards have Insert; Home, End, Page Up, Page Down.
    {114, 0xff63},
    {115, 0xff50},
    {119, 0xff57},
    {116, 0xff55},
    {121, 0xff56},
    // Arrows: left, up, right, down.
    {123, 0xff51},
    {126, 0xff52},
    {124, 0xff53},
    {125, 0xff54},
    // F1 … F20: XK_F1 is 0xffbe and the rest follow in order.
    {122, 0xffbe},
    {120, 0xffbf},
    {99, 0xffc0},
    {118, 0xffc1},
    {96, 0xffc2},
    {97, 0xffc3},
    {98, 0xffc4},
    {100, 0xffc5},
    {101, 0xffc6},
    {109, 0xffc7},
    {103, 0xffc8},
    {111, 0xffc9},
    {105, 0xffca},
    {107, 0xffcb},
    {113, 0xffcc},
    {106, 0xffcd},
    {64, 0xffce},
    {79, 0xffcf},
    {80, 0xffd0},
    {90, 0xffd1},
    // Keypad: 0 … 9, decimal, multiply, plus, minus, divide, equals, Enter, Clear.
    {82, 0xffb0},
    {83, 0xffb1},
    {84, 0xffb2},
    {85, 0xffb3},
    {86, 0xffb4},
    {87, 0xffb5},
    {88, 0xffb6},
    {89, 0xffb7},
    {91, 0xffb8},
    {92, 0xffb9},
    {65, 0xffae},
    {67, 0xffaa},
    {69, 0xffab},
    {78, 0xffad},
    {75, 0xffaf},
    {81, 0xffbd},
    {76, 0xff8d},
    {71, 0xff0b},
}};

} // namespace

std::optional<quint32> keysym(quint32 keyCode)
{
    const auto found = std::find_if(keys.begin(), keys.end(),
                                    [keyCode](const auto &key) { return key.first == keyCode; });
    return found == keys.end() ? std::nullopt : std::optional(found->second);
}

std::optional<quint32> keyCode(quint32 keysym)
{
    if (keysym >= 'A' && keysym <= 'Z')
        keysym += 'a' - 'A';
    const auto found = std::find_if(keys.begin(), keys.end(),
                                    [keysym](const auto &key) { return key.second == keysym; });
    return found == keys.end() ? std::nullopt : std::optional(found->first);
}

} // namespace pelorin::X11KeyMapping
