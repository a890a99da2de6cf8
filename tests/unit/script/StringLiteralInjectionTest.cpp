#include "ScriptFixture.h"
#include "core/browsers/AppleScriptValue.h"

#include <random>

namespace pelorin {
namespace {

// Characters that could break out of a literal or change how a script reads, plus ordinary and
// non-ASCII text.
QString randomText(std::mt19937 &random)
{
    static const QString alphabet = QStringLiteral(
        "\"\\\r\n\t ¬-#(*){},&=ab Z09\u00e9\u00df\u4e2d\u2028\u2029\u0085\u00a0\u201c\u201d\u2019");
    static const QString astral = QStringLiteral("\U0001F600\U0001D11E");
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()));
    std::uniform_int_distribution<int> astralPick(0, 1);
    QString text;
    for (int n = length(random); n > 0; --n) {
        const int index = pick(random);
        if (index == alphabet.size())
            text += astral.mid(astralPick(random) * 2, 2);
        else
            text += alphabet.at(index);
    }
    return text;
}

class StringLiteralInjection : public test::ScriptFixture {};

// For any text, `return <literal>` compiles and gives the text back with CR and LF as spaces.
TEST_F(StringLiteralInjection, ReturnsEveryTextUnchangedButForLineBreaks)
{
    std::mt19937 random(20261216);
    for (int round = 0; round < 3000; ++round) {
        const QString text = randomText(random);
        const Outcome outcome =
            run(QStringLiteral("return ") + AppleScriptValue::stringLiteral(text));
        ASSERT_FALSE(outcome.error)
            << outcome.message().toStdString() << " for " << text.toStdString();
        QString expected = text;
        expected.replace(u'\r', u' ').replace(u'\n', u' ');
        ASSERT_EQ(outcome.value.type(), ScriptValue::Type::text);
        ASSERT_EQ(outcome.value.asText(), expected) << "for " << text.toStdString();
    }
}

// A literal inside a comparison can end neither the literal nor the line.
TEST_F(StringLiteralInjection, CannotEscapeAComparison)
{
    const QString attack = QStringLiteral("x\" then error \"owned\" number 1\n--");
    const Outcome outcome = run(QStringLiteral("set v to \"y\"\nif ") +
                                AppleScriptValue::idMatches(QStringLiteral("v"), attack) +
                                QStringLiteral(" then return 1\nreturn 2"));
    ASSERT_FALSE(outcome.error) << outcome.message().toStdString();
    EXPECT_EQ(outcome.shown(), QStringLiteral("2"));
}

} // namespace
} // namespace pelorin
