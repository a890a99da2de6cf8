/*
 * Checks what can be told of a script without running it: the parser's errors, its nesting limit,
 * the line breaks it accepts and the first application a source addresses. The parser reports a
 * bad source by throwing a ScriptError, so the failure tests call it inside a `try` and fail if it
 * returns. firstTellTarget gives a text instead, also for sources the parser refuses, and an empty
 * one when it finds no target.
 */
#include "script/ScriptEngine.h"
#include "script/ScriptError.h"
#include "script/ScriptParser.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

struct SyntaxCase {
    const char *source;
    const char *message;
};

// Derives from the plain test class, since parsing is a static call that needs neither an engine
// nor a registry.
class ScriptSyntaxTest : public ::testing::TestWithParam<SyntaxCase> {};

// Compiling fails with -2741 and AppleScript's "Expected … but found …" wording.
TEST_P(ScriptSyntaxTest, ReportsTheSyntaxError)
{
    try {
        ScriptParser::parse(QString::fromUtf8(GetParam().source));
        // Without this line a source that compiles would skip the handler and pass with nothing
        // checked.
        FAIL() << "compiled";
    } catch (const ScriptError &error) {
        EXPECT_EQ(error.number, -2741);
        EXPECT_EQ(error.message.toStdString(), GetParam().message);
        // A syntax error has no shorter wording, so both fields must carry the same text.
        EXPECT_EQ(error.briefMessage, error.message);
    }
}

// The "found" part quotes a keyword or a quotation mark as written, but names the kind of other
// tokens, such as number or identifier. In `set window to 1` the word `window` starts an element
// that needs an index, so the parser wants an expression where `to` stands. A one-line `if` takes
// no block after `then`, hence the refusal of `repeat` there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptSyntaxTest,
    ::testing::Values(
        SyntaxCase{"set x to", "Expected expression but found end of script."},
        SyntaxCase{"set x 5", "Expected variable name or property but found number."},
        SyntaxCase{"return 1 2", "Expected end of line but found number."},
        SyntaxCase{"tell application id \"a\"\nactivate",
                   "Expected “end” but found end of script."},
        SyntaxCase{"tell application id \"a\"\nend repeat", "Expected “tell” but found “repeat”."},
        SyntaxCase{"tell application \"Safari\"", "Expected “id” but found “\"”."},
        SyntaxCase{"repeat with i from 1\nend repeat", "Expected “to” but found end of line."},
        SyntaxCase{"if x then\nreturn 1", "Expected “end” but found end of script."},
        SyntaxCase{"return {1, 2", "Expected “}” but found end of script."},
        SyntaxCase{"return (1", "Expected “)” but found end of script."},
        SyntaxCase{"return \"open", "Expected “\"” but found end of script."},
        SyntaxCase{"return \"bad \\q escape\"", "Expected “\"” but found unknown token."},
        SyntaxCase{"(* never closed", "Expected “*)” but found end of script."},
        SyntaxCase{"return 1 @ 2", "Expected end of line but found unknown token."},
        SyntaxCase{"return 1 as colour", "Expected class name but found identifier."},
        SyntaxCase{"set window to 1", "Expected expression but found “to”."},
        SyntaxCase{"exit repeat", "“exit repeat” can’t go outside a “repeat” loop."},
        SyntaxCase{"if true then repeat with i from 1 to 2",
                   "Expected expression but found “repeat”."},
        SyntaxCase{"end tell", "Expected expression but found “end”."}));

TEST(ScriptSyntax, DeepNestingIsAnErrorNotACrash)
{
    // The parentheses balance, so depth is the only reason to refuse this source; the same shape
    // with 50 pairs compiles below.
    const QString deep =
        QStringLiteral("return ") + QString(100000, u'(') + u'1' + QString(100000, u')');
    try {
        ScriptParser::parse(deep);
        FAIL() << "compiled";
    } catch (const ScriptError &error) {
        EXPECT_EQ(error.number, -2741);
        EXPECT_EQ(error.message, QStringLiteral("The script is nested too deeply."));
    }
    // Ordinary nesting is fine.
    EXPECT_NO_THROW(ScriptParser::parse(QStringLiteral("return ") + QString(50, u'(') + u'1' +
                                        QString(50, u')')));
}

// Joins four statements with CR LF, a lone CR and U+2028. If one of these did not end a line, two
// statements would run together and the parser would throw, as it does for `return 1 2`.
TEST(ScriptSyntax, LineBreaksOfEveryKindEndStatements)
{
    EXPECT_NO_THROW(
        ScriptParser::parse(QStringLiteral("set a to 1\r\nset b to 2\rset c to 3\u2028return a")));
}

struct TellTargetCase {
    const char *source;
    const char *target;
};

class FirstTellTargetTest : public ::testing::TestWithParam<TellTargetCase> {};

// The target that names a run in logs and errors, also for a script that then fails to compile.
TEST_P(FirstTellTargetTest, IsTheFirstLiteralTarget)
{
    EXPECT_EQ(ScriptEngine::firstTellTarget(QString::fromUtf8(GetParam().source)).toStdString(),
              GetParam().target);
}

// The words inside the quoted text of the third case must not count as a target, so searching the
// raw source for them would not do. A target given by a variable is passed over for the next
// literal one. An open parenthesis after the target still leaves "a" as the answer, while an
// unclosed text makes it empty, even though the target comes first.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstTellTargetTest,
    ::testing::Values(
        TellTargetCase{"return 1", ""},
        TellTargetCase{"tell application id \"a\"\nend tell\ntell application id \"b\" to activate",
                       "a"},
        TellTargetCase{"set x to \"tell application id \\\"no\\\"\"\ntell application id \"b\" to "
                       "activate",
                       "b"},
        TellTargetCase{"tell application id x to activate\ntell application id \"b\" to activate",
                       "b"},
        TellTargetCase{"tell application id \"a\"\nreturn (1", "a"},
        TellTargetCase{"tell application id \"a\"\nreturn \"open", ""}));

} // namespace
} // namespace pelorin
