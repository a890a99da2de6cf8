#include "core/hotkey/QtKeyMapping.h"

#include "core/hotkey/HotkeyCombo.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pelorin::QtKeyMapping {

namespace {

struct Entry {
    quint32 keyCode;
    Qt::Key key;
    bool keypad;
};

// Every non-modifier key of an ANSI keyboard; the first entry of a key code is the one shown.
constexpr std::array<Entry, 101> keys{{
    // Letters.
    {0, Qt::Key_A, false},
    {11, Qt::Key_B, false},
    {8, Qt::Key_C, false},
    {2, Qt::Key_D, false},
    {14, Qt::Key_E, false},
    {3, Qt::Key_F, false},
    {5, Qt::Key_G, false},
    {4, Qt::Key_H, false},
    {34, Qt::Key_I, false},
    {38, Qt::Key_J, false},
    {40, Qt::Key_K, false},
    {37, Qt::Key_L, false},
    {46, Qt::Key_M, false},
    {45, Qt::Key_N, false},
    {31, Qt::Key_O, false},
    {35, Qt::Key_P, false},
    {12, Qt::Key_Q, false},
    {15, Qt::Key_R, false},
    {1, Qt::Key_S, false},
    {17, Qt::Key_T, false},
    {32, Qt::Key_U, false},
    {9, Qt::Key_V, false},
    {13, Qt::Key_W, false},
    {7, Qt::Key_X, false},
    {16, Qt::Key_Y, false},
    {6, Qt::Key_Z, false},
    // Digits of the main block.
    {29, Qt::Key_0, false},
    {18, Qt::Key_1, false},
    {19, Qt::Key_2, false},
    {20, Qt::Key_3, false},
    {21, Qt::Key_4, false},
    {23, Qt::Key_5, false},
    {22, Qt::Key_6, false},
    {26, Qt::Key_7, false},
    {28, Qt::Key_8, false},
    {25, Qt::Key_9, false},
    // Punctuation.
    {50, Qt::Key_QuoteLeft, false},
    {27, Qt::Key_Minus, false},
    {24, Qt::Key_Equal, false},
    {33, Qt::Key_BracketLeft, false},
    {30, Qt::Key_BracketRight, false},
    {42, Qt::Key_Backslash, false},
    {41, Qt::Key_Semicolon, false},
    {39, Qt::Key_Apostrophe, false},
    {43, Qt::Key_Comma, false},
    {47, Qt::Key_Period, false},
    {44, Qt::Key_Slash, false},
    // Space, Return, Tab (Shift+Tab arrives as Backtab), Escape, Delete (Backspace) and
    // Forward Delete.
    {49, Qt::Key_Space, false},
    {36, Qt::Key_Return, false},
    {48, Qt::Key_Tab, false},
    {48, Qt::Key_Backtab, false},
    {53, Qt::Key_Escape, false},
    {51, Qt::Key_Backspace, false},
    {117, Qt::Key_Delete, false},
    // Help sits where PC keyboards have Insert; Home, End, Page Up, Page Down.
    {114, Qt::Key_Insert, false},
    {115, Qt::Key_Home, false},
    {119, Qt::Key_End, false},
    {116, Qt::Key_PageUp, false},
    {121, Qt::Key_PageDown, false},
    // Arrows.
    {123, Qt::Key_Left, false},
    {126, Qt::Key_Up, false},
    {124, Qt::Key_Right, false},
    {125, Qt::Key_Down, false},
    // F1 … F20.
    {122, Qt::Key_F1, false},
    {120, Qt::Key_F2, false},
    {99, Qt::Key_F3, false},
    {118, Qt::Key_F4, false},
    {96, Qt::Key_F5, false},
    {97, Qt::Key_F6, false},
    {98, Qt::Key_F7, false},
    {100, Qt::Key_F8, false},
    {101, Qt::Key_F9, false},
    {109, Qt::Key_F10, false},
    {103, Qt::Key_F11, false},
    {111, Qt::Key_F12, false},
    {105, Qt::Key_F13, false},
    {107, Qt::Key_F14, false},
    {113, Qt::Key_F15, false},
    {106, Qt::Key_F16, false},
    {64, Qt::Key_F17, false},
    {79, Qt::Key_F18, false},
    {80, Qt::Key_F19, false},
    {90, Qt::Key_F20, false},
    // Keypad: 0 … 9, decimal, multiply, plus, minus, divide, equals, Enter, Clear.
    {82, Qt::Key_0, true},
    {83, Qt::Key_1, true},
    {84, Qt::Key_2, true},
    {85, Qt::Key_3, true},
    {86, Qt::Key_4, true},
    {87, Qt::Key_5, true},
    {88, Qt::Key_6, true},
    {89, Qt::Key_7, true},
    {91, Qt::Key_8, true},
    {92, Qt::Key_9, true},
    {65, Qt::Key_Period, true},
    {67, Qt::Key_Asterisk, true},
    {69, Qt::Key_Plus, true},
    {78, Qt::Key_Minus, true},
    {75, Qt::Key_Slash, true},
    {81, Qt::Key_Equal, true},
    {76, Qt::Key_Enter, true},
    {71, Qt::Key_Clear, true},
}};

// With Shift held Qt reports the symbol printed on the key; on a US keyboard it sits on these.
constexpr std::array<std::pair<Qt::Key, Qt::Key>, 21> shiftedSymbols{{
    {Qt::Key_Exclam, Qt::Key_1},
    {Qt::Key_At, Qt::Key_2},
    {Qt::Key_NumberSign, Qt::Key_3},
    {Qt::Key_Dollar, Qt::Key_4},
    {Qt::Key_Percent, Qt::Key_5},
    {Qt::Key_AsciiCircum, Qt::Key_6},
    {Qt::Key_Ampersand, Qt::Key_7},
    {Qt::Key_Asterisk, Qt::Key_8},
    {Qt::Key_ParenLeft, Qt::Key_9},
    {Qt::Key_ParenRight, Qt::Key_0},
    {Qt::Key_Underscore, Qt::Key_Minus},
    {Qt::Key_Plus, Qt::Key_Equal},
    {Qt::Key_BraceLeft, Qt::Key_BracketLeft},
    {Qt::Key_BraceRight, Qt::Key_BracketRight},
    {Qt::Key_Bar, Qt::Key_Backslash},
    {Qt::Key_Colon, Qt::Key_Semicolon},
    {Qt::Key_QuoteDbl, Qt::Key_Apostrophe},
    {Qt::Key_Less, Qt::Key_Comma},
    {Qt::Key_Greater, Qt::Key_Period},
    {Qt::Key_Question, Qt::Key_Slash},
    {Qt::Key_AsciiTilde, Qt::Key_QuoteLeft},
}};

const Entry *find(int qtKey, bool keypad)
{
    const auto found = std::find_if(keys.begin(), keys.end(), [&](const Entry &entry) {
        return entry.key == qtKey && entry.keypad == keypad;
    });
    return found == keys.end() ? nullptr : &*found;
}

} // namespace

std::optional<quint32> keyCode(int qtKey, bool keypad)
{
    // Keypad keys that only exist on the keypad (Enter, Clear) arrive either way; arrows and the
    // like with Num Lock off arrive with the keypad flag and are the ordinary keys.
    // A shifted symbol of the main block ("+" on the = key) comes before the keypad key of the
    // same symbol.
    const Entry *entry = find(qtKey, keypad);
    if (!entry && !keypad) {
        const auto shifted =
            std::find_if(shiftedSymbols.begin(), shiftedSymbols.end(),
                         [qtKey](const auto &symbol) { return symbol.first == qtKey; });
        if (shifted != shiftedSymbols.end())
            entry = find(shifted->second, false);
    }
    if (!entry)
        entry = find(qtKey, !keypad);
    return entry ? std::optional(entry->keyCode) : std::nullopt;
}

std::optional<QtKey> qtKey(quint32 keyCode)
{
    const auto found = std::find_if(keys.begin(), keys.end(), [keyCode](const Entry &entry) {
        return entry.keyCode == keyCode;
    });
    return found == keys.end() ? std::nullopt : std::optional(QtKey{found->key, found->keypad});
}

bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

quint64 eventModifierFlags(Qt::KeyboardModifiers modifiers)
{
    constexpr std::array<std::pair<Qt::KeyboardModifier, quint64>, 5> flags{{
        {Qt::ShiftModifier, EventModifierFlag::shift},
        {Qt::ControlModifier, EventModifierFlag::control},
        {Qt::AltModifier, EventModifierFlag::option},
        {Qt::MetaModifier, EventModifierFlag::command},
        {Qt::KeypadModifier, EventModifierFlag::numericPad},
    }};
    quint64 result = 0;
    for (const auto &[qt, flag] : flags) {
        if (modifiers & qt)
            result |= flag;
    }
    return result;
}

} // namespace pelorin::QtKeyMapping
