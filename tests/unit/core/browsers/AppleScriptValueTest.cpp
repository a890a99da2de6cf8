/*
 * Pins down the text conversions between Qt strings and AppleScript: quoting a string as a
 * literal, reading a tab or window identifier from a descriptor, and building the condition that
 * compares an identifier. The identifier cases form a table run through one parameterised test;
 * the others compare exact script text.
 */
#include "core/browsers/AppleScriptValue.h"

#include "script/ScriptValueDescriptor.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(AppleScriptValue, StringLiteralEscapesBackslashesThenQuotesAndFlattensLineBreaks)
{
    // The input is a, backslash, quote, b. Backslashes must be doubled first: escaping the quote
    // first would add a backslash that is then doubled as well, leaving the quote bare to end the
    // literal early.
    EXPECT_EQ(AppleScriptValue::stringLiteral(QStringLiteral("a\\\"b")),
              QStringLiteral("\"a\\\\\\\"b\""));
    // Each line break character becomes one space, so a carriage return with line feed gives two.
    EXPECT_EQ(AppleScriptValue::stringLiteral(QStringLiteral("one\r\ntwo\nthree\rfour")),
              QStringLiteral("\"one  two three four\""));
    EXPECT_EQ(AppleScriptValue::stringLiteral({}), QStringLiteral("\"\""));
    EXPECT_EQ(AppleScriptValue::stringLiteral(QStringLiteral("é\t中")),
              QStringLiteral("\"é\t中\""));
}

struct IdCase {
    std::optional<ScriptValue> value; // nothing: no descriptor at all
    std::optional<QString> expected;
};

class IdStringTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdStringTest, ReadsTheIdentifier)
{
    const IdCase &c = GetParam();
    // An empty case passes a null pointer, which differs from a descriptor holding a missing
    // value; both must give no identifier.
    const ScriptDescriptorPointer descriptor =
        c.value ? std::make_shared<ScriptValueDescriptor>(*c.value) : nullptr;
    EXPECT_EQ(AppleScriptValue::idString(descriptor), c.expected);
}

// Whole numbers written with a fraction or exponent are reduced to digits, so 1.23456E+5 reads as
// 123456. Plain digits keep their form, including the leading zeros of 0042. 1e16 stays as
// written, being past 2^53, where doubles no longer hold every whole number. A leading space, inf
// and 0x10 also stay, although lenient number parsers accept them.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdStringTest,
    ::testing::Values(IdCase{ScriptValue::text(QStringLiteral("0042")), QStringLiteral("0042")},
                      IdCase{ScriptValue::integer(42), QStringLiteral("42")},
                      IdCase{ScriptValue::real(42.0), QStringLiteral("42")}, // answered as "42.0"
                      IdCase{ScriptValue::real(5123.0), QStringLiteral("5123")},
                      IdCase{ScriptValue::real(123456.0), QStringLiteral("123456")}, // "1.23456E+5"
                      IdCase{ScriptValue::text(QStringLiteral("4.2E+1")), QStringLiteral("42")},
                      IdCase{ScriptValue::text(QStringLiteral("-7.0")), QStringLiteral("-7")},
                      IdCase{ScriptValue::text(QStringLiteral("12.5")), QStringLiteral("12.5")},
                      IdCase{ScriptValue::text(QStringLiteral("1e16")), QStringLiteral("1e16")},
                      IdCase{ScriptValue::text(QStringLiteral("8999999999999999")),
                             QStringLiteral("8999999999999999")},
                      IdCase{ScriptValue::text(QStringLiteral("8.999999999999998e15")),
                             QStringLiteral("8999999999999998")},
                      IdCase{ScriptValue::text(QStringLiteral(" 42.0")), QStringLiteral(" 42.0")},
                      IdCase{ScriptValue::text(QStringLiteral("inf")), QStringLiteral("inf")},
                      IdCase{ScriptValue::text(QStringLiteral("0x10")), QStringLiteral("0x10")},
                      IdCase{ScriptValue::text(QStringLiteral("tab-7")), QStringLiteral("tab-7")},
                      IdCase{ScriptValue::text({}), std::nullopt},
                      IdCase{ScriptValue(), std::nullopt},         // missing value cannot be text
                      IdCase{ScriptValue::list({}), std::nullopt}, // nor a list
                      IdCase{std::nullopt, std::nullopt}));

TEST(AppleScriptValue, IdMatchesComparesShortDigitRunsAsNumberAndText)
{
    // The condition tests both forms because a script may hold the identifier as a number or as
    // text.
    EXPECT_EQ(AppleScriptValue::idMatches(QStringLiteral("v"), QStringLiteral("123")),
              QStringLiteral("(v is 123 or (v as text) is \"123\")"));
    EXPECT_EQ(AppleScriptValue::idMatches(QStringLiteral("v"), QStringLiteral("123456789012345")),
              QStringLiteral("(v is 123456789012345 or (v as text) is \"123456789012345\")"));
    // These compare as text only: 16 digits is one more than the longest run accepted as a number,
    // and a letter, nothing at all, a sign or a digit outside ASCII rules the number form out.
    for (const char *textOnly : {"1234567890123456", "12a", "", "-5", "٣"}) {
        const QString id = QString::fromUtf8(textOnly);
        EXPECT_EQ(AppleScriptValue::idMatches(QStringLiteral("v"), id),
                  QStringLiteral("((v as text) is ") + AppleScriptValue::stringLiteral(id) + u')')
            << textOnly;
    }
}

} // namespace
} // namespace pelorin
