/*
 * Runs short scripts from source to result and checks what a script can observe of the language.
 * One table pairs sources with the display form of their value, the other with the number and
 * message of their error. Each case runs on a fresh fixture, so no variable carries over from one
 * to the next. No browser is registered here, which is why addressing an application ends in an
 * error.
 */
#include "ScriptFixture.h"

namespace pelorin {
namespace {

struct ValueCase {
    const char *source;
    // The display form, in which a text keeps its quotes: the number 7 is 7, the text is "7". A
    // case thus checks the type of a result along with its content.
    const char *shown;
};

class ScriptLanguageTest : public test::ScriptFixture,
                           public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ScriptLanguageTest, Evaluates)
{
    const Outcome outcome = run(QString::fromUtf8(GetParam().source));
    // Stops here on an error, since the outcome's value is then never filled in and comparing it
    // would only hide the message.
    ASSERT_FALSE(outcome.error) << outcome.message().toStdString();
    EXPECT_EQ(outcome.shown().toStdString(), GetParam().shown);
}

// Some results need a trace. Appending L to itself stores what L holds at that moment: first {1},
// then {1, {1}}, so the list ends as {1, {1}, {1, {1}}} and contains no cycle. The summing loop
// adds 1, 2 and 3 and leaves at i = 4, giving 6, while a loop from 5 to 1 makes no round and n
// stays 0. Adding 1 to 9223372036854775807 gives a real instead of wrapping round. A script
// without `return` answers with its last expression, as `x` does after `set x to 5`.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptLanguageTest,
    ::testing::Values(
        // literals and escapes
        ValueCase{"return {1, 2.5, \"a\\\"b\\\\c\", missing value, true, {}}",
                  "{1, 2.5, \"a\\\"b\\\\c\", missing value, true, {}}"},
        ValueCase{"return 12345678901234567890", "1.2345678901234567E+19"},
        ValueCase{"return {42.0, 10000.0, 0.5, 0.00001, 123456.0}",
                  "{42.0, 1.0E+4, 0.5, 1.0E-5, 1.23456E+5}"},
        // keywords and identifiers ignore case
        ValueCase{"SET Foo TO 3\nRETURN foo", "3"},
        ValueCase{"Set x To {} \nSet End Of X To 1\nReturn x", "{1}"},
        // `is` never coerces; numbers compare by value; texts ignore case
        ValueCase{"return {42 is \"42\", 42 is 42.0, \"ABC\" is \"abc\", 1 is not 2, {1, \"a\"} is "
                  "{1, \"A\"}}",
                  "{false, true, true, true, true}"},
        ValueCase{"return {3 > 2, 2 >= 2, 1 < 2, 2 <= 1, \"b\" > \"A\", 3 ≥ 4, 2 ≠ 2, 2 = 2}",
                  "{true, true, true, false, true, false, false, true}"},
        // `or` and `and` short-circuit: the right side would fail if evaluated
        ValueCase{"return true or (item 9 of {})", "true"},
        ValueCase{"return false and undefinedVariable", "false"},
        ValueCase{"return not false", "true"},
        // `set end of` appends a list as one item; lists are shared by reference
        ValueCase{"set L to {1}\nset end of L to {2, 3}\nreturn L", "{1, {2, 3}}"},
        ValueCase{"set a to {}\nset b to a\nset end of b to 1\nreturn a", "{1}"},
        ValueCase{"set L to {1}\nset end of L to L\nset end of L to L\nreturn L",
                  "{1, {1}, {1, {1}}}"},
        ValueCase{"set L to {1, 2}\nset item -1 of L to \"x\"\nreturn L", "{1, \"x\"}"},
        // coercions
        ValueCase{"return {42 as text, 4.0 as text, \"7\" as integer, 2.6 as integer, {1, \"b\", "
                  "2.5} as text, 3 as list}",
                  "{\"42\", \"4.0\", 7, 3, \"1b2.5\", {3}}"},
        ValueCase{"return {\"a\" & 1, {1} & 2, 1 & 2, 2 + 3, 5 - 7, -(3), 9223372036854775807 + 1}",
                  "{\"a1\", {1, 2}, {1, 2}, 5, -2, -3, 9.223372036854776E+18}"},
        // elements, counts and every item
        ValueCase{"return {item 2 of {7, 8, 9}, item -1 of {7, 8, 9}, count of {1, 2}, count "
                  "\"abc\", items of {1, 2}}",
                  "{8, 9, 2, 3, {1, 2}}"},
        // control flow
        ValueCase{"set s to 0\nrepeat with i from 1 to 10\nif i > 3 then exit repeat\nset s to s + "
                  "i\nend repeat\nreturn s",
                  "6"},
        ValueCase{"set n to 0\nrepeat with i from 5 to 1\nset n to 1\nend repeat\nreturn n", "0"},
        ValueCase{"if 1 is 2 then\nreturn \"a\"\nelse if 2 is 2 then\nreturn \"b\"\nelse\nreturn "
                  "\"c\"\nend if",
                  "\"b\""},
        ValueCase{"try\nerror \"boom\" number 77\nend try\nreturn \"after\"", "\"after\""},
        ValueCase{"try\nerror \"boom\" number 77\non error m number n\nreturn {m, n}\nend try",
                  "{\"boom\", 77}"},
        ValueCase{"try\nset x to item 5 of {}\nend try\nreturn 1", "1"},
        ValueCase{"set x to 5\nx", "5"},
        ValueCase{"repeat with i from 1 to 3\nif i is 2 then return i\nend repeat", "2"},
        // comments and line continuation
        ValueCase{"-- a comment\n# another\n(* block (* nested *) *) return ¬\n 1 -- trailing",
                  "1"},
        ValueCase{"return \"tab\\there\\nline\" is \"tab\there\nline\"", "true"}));

struct ErrorCase {
    const char *source;
    qint64 number;
    // Compared in full, including the curly apostrophe and the display form of the values it
    // quotes.
    const char *message;
};

class ScriptErrorTest : public test::ScriptFixture,
                        public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ScriptErrorTest, Fails)
{
    const Outcome outcome = run(QString::fromUtf8(GetParam().source));
    // A script that succeeds by mistake stops here and prints the value it gave; going on would
    // only compare 0 and an empty message.
    ASSERT_TRUE(outcome.error) << outcome.shown().toStdString();
    EXPECT_EQ(outcome.number(), GetParam().number);
    EXPECT_EQ(outcome.message().toStdString(), GetParam().message);
}

// An `error` without a number gets -2700. An unknown variable is reported in lower case, so
// nothingHere appears as nothinghere. `1 or true` fails although its right side is true, because
// the left side is evaluated first and a number is not taken for a boolean. In the last case the
// handler catches "a" and raises "b" with number 2; the `try` that the handler belongs to does not
// catch that second error, so it ends the script.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptErrorTest,
    ::testing::Values(
        ErrorCase{"error \"This tab is no longer open.\" number 9001", 9001,
                  "This tab is no longer open."},
        ErrorCase{"error \"plain\"", -2700, "plain"},
        ErrorCase{"return nothingHere", -2753, "The variable nothinghere is not defined."},
        ErrorCase{"return item 3 of {1, \"a\"}", -1728, "Can’t get item 3 of {1, \"a\"}."},
        ErrorCase{"return item 0 of {1}", -1728, "Can’t get item 0 of {1}."},
        ErrorCase{"return \"abc\" as integer", -1700, "Can’t make \"abc\" into type integer."},
        ErrorCase{"if 1 then return 2", -1700, "Can’t make 1 into type boolean."},
        ErrorCase{"return 1 or true", -1700, "Can’t make 1 into type boolean."},
        ErrorCase{"return window 1", -1728, "Can’t get window 1."},
        ErrorCase{"return id of 5", -1728, "Can’t get id of 5."},
        ErrorCase{"set x to 5\nset end of x to 1", -10006, "Can’t set end of 5 to 1."},
        ErrorCase{"tell application id \"org.example.none\"\nactivate\nend tell", -600,
                  "Application isn’t running."},
        ErrorCase{"try\nerror \"a\"\non error\nerror \"b\" number 2\nend try", 2, "b"}));

} // namespace
} // namespace pelorin
