#include "core/hotkey/KeyCodeNames.h"

#include <algorithm>
#include <array>

namespace pelorin::KeyCodeNames {

namespace {

struct KeyName {
    quint32 keyCode;
    // A letter or digit, or 0 for the named keys below.
    char character;
    const char16_t *name;
    char16_t menuKeyEquivalent;
};

// Function keys F1 … F12: key code and n.
constexpr std::array<std::pair<quint32, int>, 12> functionKeys{{
    {122, 1},
    {120, 2},
    {99, 3},
    {118, 4},
    {96, 5},
    {97, 6},
    {98, 7},
    {100, 8},
    {101, 9},
    {109, 10},
    {103, 11},
    {111, 12},
}};

// The menu equivalent of Fn is the platform's function-key character U+F703 + n.
constexpr char16_t functionKeyBase = 0xF703;

constexpr std::array<KeyName, 40> characterKeys{{
    {0, 'a', nullptr, 0},        {1, 's', nullptr, 0},      {2, 'd', nullptr, 0},
    {3, 'f', nullptr, 0},        {4, 'h', nullptr, 0},      {5, 'g', nullptr, 0},
    {6, 'z', nullptr, 0},        {7, 'x', nullptr, 0},      {8, 'c', nullptr, 0},
    {9, 'v', nullptr, 0},        {11, 'b', nullptr, 0},     {12, 'q', nullptr, 0},
    {13, 'w', nullptr, 0},       {14, 'e', nullptr, 0},     {15, 'r', nullptr, 0},
    {16, 'y', nullptr, 0},       {17, 't', nullptr, 0},     {18, '1', nullptr, 0},
    {19, '2', nullptr, 0},       {20, '3', nullptr, 0},     {21, '4', nullptr, 0},
    {22, '6', nullptr, 0},       {23, '5', nullptr, 0},     {25, '9', nullptr, 0},
    {26, '7', nullptr, 0},       {28, '8', nullptr, 0},     {29, '0', nullptr, 0},
    {31, 'o', nullptr, 0},       {32, 'u', nullptr, 0},     {34, 'i', nullptr, 0},
    {35, 'p', nullptr, 0},       {37, 'l', nullptr, 0},     {38, 'j', nullptr, 0},
    {40, 'k', nullptr, 0},       {45, 'n', nullptr, 0},     {46, 'm', nullptr, 0},
    {36, 0, u"\u21A9", u'\r'},   {48, 0, u"\u21E5", u'\t'}, {49, 0, u"Space", u' '},
    {53, 0, u"\u238B", u'\x1B'},
}};

const KeyName *findCharacterKey(quint32 keyCode)
{
    const auto found =
        std::find_if(characterKeys.begin(), characterKeys.end(),
                     [keyCode](const KeyName &key) { return key.keyCode == keyCode; });
    return found == characterKeys.end() ? nullptr : &*found;
}

int functionKeyNumber(quint32 keyCode)
{
    const auto found =
        std::find_if(functionKeys.begin(), functionKeys.end(),
                     [keyCode](const auto &entry) { return entry.first == keyCode; });
    return found == functionKeys.end() ? 0 : found->second;
}

} // namespace

QString name(quint32 keyCode)
{
    if (const KeyName *key = findCharacterKey(keyCode)) {
        return key->character ? QString(QChar(key->character)).toUpper()
                              : QString::fromUtf16(key->name);
    }
    if (const int n = functionKeyNumber(keyCode))
        return QStringLiteral("F%1").arg(n);
    return QString(QChar(0x00B7));
}

QString menuKeyEquivalent(quint32 keyCode)
{
    if (const KeyName *key = findCharacterKey(keyCode))
        return QString(QChar(key->character ? char16_t(key->character) : key->menuKeyEquivalent));
    if (const int n = functionKeyNumber(keyCode))
        return QString(QChar(char16_t(functionKeyBase + n)));
    return {};
}

} // namespace pelorin::KeyCodeNames
