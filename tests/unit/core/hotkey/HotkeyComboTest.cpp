#include "core/hotkey/HotkeyCombo.h"

#include "core/hotkey/KeyCodeNames.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using namespace CarbonModifier;

TEST(HotkeyCombo, DefaultIsOptionTab)
{
    const HotkeyCombo combo = HotkeyCombo::defaultCombo();
    EXPECT_EQ(combo, (HotkeyCombo{48, 0x0800}));
    EXPECT_EQ(combo, HotkeyCombo{});
    EXPECT_EQ(combo.displayString(), QStringLiteral("⌥⇥"));
    EXPECT_EQ(combo.menuKeyEquivalent(), QStringLiteral("\t"));
    EXPECT_EQ(combo.menuModifierMask(), EventModifierFlag::option);
    EXPECT_EQ(combo.toJson(), QByteArray(R"({"carbonModifiers":2048,"keyCode":48})"));
}

TEST(HotkeyCombo, DisplayStringOrdersModifiersControlOptionShiftCommand)
{
    const struct {
        HotkeyCombo combo;
        const char *expected;
    } cases[] = {
        {{0, command | shift | option | control}, "⌃⌥⇧⌘A"},
        {{40, command | option | control}, "⌃⌥⌘K"},
        {{49, command | shift}, "⇧⌘Space"},
        {{96, 0}, "F5"},
        {{50, command}, "⌘·"},
        {{36, control}, "⌃↩"},
        {{53, 0}, "⎋"},
        // Bits outside the four show nothing.
        {{17, 0x0400 | 0x0001}, "T"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.combo.displayString(), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(KeyCodeNames, NamesAndMenuKeyEquivalents)
{
    const struct {
        quint32 keyCode;
        const char16_t *name;
        QString menuKeyEquivalent;
    } cases[] = {
        {0, u"A", QStringLiteral("a")},
        {46, u"M", QStringLiteral("m")},
        {29, u"0", QStringLiteral("0")},
        {22, u"6", QStringLiteral("6")},
        {36, u"↩", QStringLiteral("\r")},
        {48, u"⇥", QStringLiteral("\t")},
        {49, u"Space", QStringLiteral(" ")},
        {53, u"⎋", QString(QChar(0x1B))},
        {122, u"F1", QString(QChar(0xF704))},
        {96, u"F5", QString(QChar(0xF708))},
        {111, u"F12", QString(QChar(0xF70F))},
        // Outside the table: punctuation, Delete, arrows, keypad, F13, unknown codes.
        {50, u"·", {}},
        {51, u"·", {}},
        {123, u"·", {}},
        {82, u"·", {}},
        {105, u"·", {}},
        {10, u"·", {}},
        {4294967295u, u"·", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KeyCodeNames::name(c.keyCode), QString::fromUtf16(c.name)) << c.keyCode;
        EXPECT_EQ(KeyCodeNames::menuKeyEquivalent(c.keyCode), c.menuKeyEquivalent) << c.keyCode;
    }
}

TEST(HotkeyCombo, ModifierConversionsAreOneForOne)
{
    namespace flag = EventModifierFlag;
    EXPECT_EQ(HotkeyCombo::carbonModifiersFrom(flag::capsLock | flag::function), 0u);
    EXPECT_EQ(HotkeyCombo::carbonModifiersFrom(flag::numericPad | flag::help | flag::capsLock |
                                               flag::command),
              CarbonModifier::command);
    EXPECT_EQ(
        HotkeyCombo::carbonModifiersFrom(EventModifierFlag::command | EventModifierFlag::shift |
                                         EventModifierFlag::option | EventModifierFlag::control),
        0x1B00u);
    EXPECT_EQ((HotkeyCombo{0, 0x1B00 | 0x0001}).menuModifierMask(),
              EventModifierFlag::command | EventModifierFlag::shift | EventModifierFlag::option |
                  EventModifierFlag::control);
    for (quint32 bits : {0u, 0x0100u, 0x0200u, 0x0800u, 0x1000u, 0x0300u, 0x1B00u})
        EXPECT_EQ(HotkeyCombo::carbonModifiersFrom(HotkeyCombo{0, bits}.menuModifierMask()), bits);
}

TEST(HotkeyCombo, JsonReaderIsStrict)
{
    const struct {
        const char *json;
        std::optional<HotkeyCombo> expected;
    } cases[] = {
        {R"({"keyCode":49,"carbonModifiers":256})", HotkeyCombo{49, 256}},
        {R"({"carbonModifiers":256,"keyCode":49})", HotkeyCombo{49, 256}},
        {R"({"keyCode":49,"carbonModifiers":256,"extra":"ignored"})", HotkeyCombo{49, 256}},
        {R"({"keyCode":4294967295,"carbonModifiers":0})", HotkeyCombo{4294967295u, 0}},
        {R"({"keyCode":49})", std::nullopt},
        {R"({"carbonModifiers":256})", std::nullopt},
        {R"({"keyCode":-1,"carbonModifiers":256})", std::nullopt},
        {R"({"keyCode":4294967296,"carbonModifiers":256})", std::nullopt},
        {R"({"keyCode":1.5,"carbonModifiers":256})", std::nullopt},
        {R"({"keyCode":"49","carbonModifiers":256})", std::nullopt},
        {R"({"keyCode":null,"carbonModifiers":256})", std::nullopt},
        {R"([49,256])", std::nullopt},
        {R"({"keyCode":49,)", std::nullopt},
        {"", std::nullopt},
        {"\xff\xfe", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HotkeyCombo::fromJson(c.json), c.expected) << c.json;
}

TEST(HotkeyCombo, EncodingThenDecodingGivesAnEqualCombination)
{
    for (const HotkeyCombo combo : {HotkeyCombo{}, HotkeyCombo{0, 0}, HotkeyCombo{96, 0x1B00},
                                    HotkeyCombo{4294967295u, 4294967295u}, HotkeyCombo{50, 0x0100}})
        EXPECT_EQ(HotkeyCombo::fromJson(combo.toJson()), combo) << combo.toJson().constData();
}

} // namespace
} // namespace pelorin
