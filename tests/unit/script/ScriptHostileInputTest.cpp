// Scripts written to break the engine: extreme indexes, expressions deeper than the stack, and
// inputs the fuzzer found. Each must end in a result or a ScriptError, never a crash or a hang.
#include "ScriptFixture.h"
#include "script/ScriptError.h"
#include "script/ScriptInterpreter.h"
#include "script/ScriptParser.h"

namespace pelorin {
namespace {

struct IndexCase {
    const char *index;
    int found; // the 1-based position the index names among three elements; 0 when none
};

class ElementIndexTest : public test::ScriptFixture,
                         public ::testing::WithParamInterface<IndexCase> {
protected:
    // `("N" as integer)` reaches every integer, the smallest one included, which no literal can.
    QString index() const
    {
        return QStringLiteral("(\"") + QString::fromUtf8(GetParam().index) +
               QStringLiteral("\" as integer)");
    }
};

TEST_P(ElementIndexTest, ItemsOfAList)
{
    const Outcome got =
        run(QStringLiteral("return item ") + index() + QStringLiteral(" of {1, 2, 3}"));
    const Outcome set = run(QStringLiteral("set L to {1, 2, 3}\nset item ") + index() +
                            QStringLiteral(" of L to \"x\"\nreturn L"));
    const int found = GetParam().found;
    if (found == 0) {
        EXPECT_EQ(got.number(), -1728) << got.shown().toStdString();
        EXPECT_EQ(got.message(), QStringLiteral("Can’t get item ") +
                                     QString::fromUtf8(GetParam().index) +
                                     QStringLiteral(" of {1, 2, 3}."));
        EXPECT_EQ(set.number(), -1728) << set.shown().toStdString();
        return;
    }
    ASSERT_FALSE(got.error) << got.message().toStdString();
    EXPECT_EQ(got.shown(), QString::number(found));
    ASSERT_FALSE(set.error) << set.message().toStdString();
    QStringList expected{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    expected[found - 1] = QStringLiteral("\"x\"");
    EXPECT_EQ(set.shown(), u'{' + expected.join(QStringLiteral(", ")) + u'}');
}

TEST_P(ElementIndexTest, WindowsAndTabsOfAnApplication)
{
    browser(R"({"bundleID": "org.example.b", "name": "B", "windows": [
        {"id": 1, "tabs": [{"id": 11}, {"id": 12}, {"id": 13}]}, {"id": 2, "tabs": []},
        {"id": 3, "tabs": []}]})");
    const Outcome window = run(QStringLiteral("tell application id \"org.example.b\" to return id "
                                              "of window ") +
                               index());
    const Outcome tab = run(QStringLiteral("tell application id \"org.example.b\" to return id of "
                                           "tab ") +
                            index() + QStringLiteral(" of window 1"));
    const int found = GetParam().found;
    if (found == 0) {
        EXPECT_EQ(window.number(), -1719) << window.shown().toStdString();
        EXPECT_EQ(tab.number(), -1719) << tab.shown().toStdString();
        return;
    }
    EXPECT_EQ(window.shown(), QString::number(found)) << window.message().toStdString();
    EXPECT_EQ(tab.shown(), QString::number(10 + found)) << tab.message().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ElementIndexTest,
                         ::testing::Values(IndexCase{"-9223372036854775808", 0},
                                           IndexCase{"-9223372036854775807", 0}, IndexCase{"-4", 0},
                                           IndexCase{"-3", 1}, IndexCase{"-1", 3},
                                           IndexCase{"0", 0}, IndexCase{"1", 1}, IndexCase{"3", 3},
                                           IndexCase{"4", 0}, IndexCase{"9223372036854775807", 0}));

struct ChainCase {
    const char *first;
    const char *link; // repeated between the terms
    const char *term;
};

class OperatorChainTest : public test::ScriptFixture,
                          public ::testing::WithParamInterface<ChainCase> {
protected:
    QString chain(int terms) const
    {
        const QString link = QString::fromUtf8(GetParam().link);
        const QString term = QString::fromUtf8(GetParam().term);
        QString source = QStringLiteral("return ") + QString::fromUtf8(GetParam().first);
        source.reserve(source.size() + terms * (link.size() + term.size()));
        for (int i = 1; i < terms; ++i)
            source += link + term;
        return source;
    }
};

// Every operator loop builds one tree level per term; a long enough chain would overflow the
// stack when the tree is evaluated (or freed), so the parser refuses it like deep parentheses.
TEST_P(OperatorChainTest, AChainTooLongIsASyntaxErrorNotACrash)
{
    const Outcome outcome = run(chain(200000));
    EXPECT_EQ(outcome.number(), -2741) << outcome.shown().left(80).toStdString();
    EXPECT_EQ(outcome.message(), QStringLiteral("The script is nested too deeply."));
}

TEST_P(OperatorChainTest, AnOrdinaryChainRuns)
{
    const Outcome outcome = run(chain(50));
    EXPECT_FALSE(outcome.error) << outcome.message().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Operators, OperatorChainTest,
                         ::testing::Values(ChainCase{"1", " + ", "1"}, ChainCase{"1", " - ", "1"},
                                           ChainCase{"\"a\"", " & ", "\"a\""},
                                           ChainCase{"true", " and ", "true"},
                                           ChainCase{"false", " or ", "false"},
                                           ChainCase{"1", " is ", "1"},
                                           ChainCase{"1", "", " as text"}));

// Scripts that would run for ever or fill the memory; each stops when its budget is spent, also
// when every step is inside a `try`.
class RunawayScriptTest : public ::testing::TestWithParam<const char *> {};

TEST_P(RunawayScriptTest, StopsWhenTheBudgetIsSpent)
{
    const std::shared_ptr<const ScriptProgram> program =
        ScriptParser::parse(QString::fromUtf8(GetParam()));
    try {
        ScriptInterpreter::run(*program, nullptr, 100000);
        FAIL() << "finished";
    } catch (const ScriptError &error) {
        EXPECT_EQ(error.number, -1712);
        EXPECT_EQ(error.message, QStringLiteral("The script was stopped: it ran too long."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RunawayScriptTest,
    ::testing::Values(
        "repeat with i from 1 to 9223372036854775807\nend repeat",
        "repeat with i from 1 to 9223372036854775807\ntry\nerror \"again\"\nend try\nend "
        "repeat",
        "repeat with i from 1 to 9223372036854775807\ntry\nset x to 1\non error\nend "
        "try\nend repeat",
        // doubling a text and a list: forty steps, a trillion characters or items
        "set s to \"ab\"\nrepeat with i from 1 to 40\nset s to s & s\nend repeat",
        "set L to {1}\nrepeat with i from 1 to 40\nset end of L to L\nend repeat",
        "set L to {1}\nrepeat with i from 1 to 40\nset L to {L, L}\nend repeat",
        // an error that shows a large list, caught again and again
        "set L to {}\nrepeat with i from 1 to 20000\nset end of L to i\nend repeat\nrepeat "
        "with i from 1 to 9223372036854775807\ntry\nitem 0 of L\nend try\nend repeat"));

// A list nested as deep as the script runs long: walking it fails with an error, freeing it
// does not recurse.
struct DeepListCase {
    const char *use; // what the script does with the deep list R
    qint64 number;   // 0: no error
    const char *shown;
};

class DeepListTest : public test::ScriptFixture,
                     public ::testing::WithParamInterface<DeepListCase> {};

TEST_P(DeepListTest, IsAnErrorOrAnAnswerNotACrash)
{
    const Outcome outcome = run(QStringLiteral("set R to {}\nset C to R\nrepeat with i from 1 to "
                                               "300000\nset end of C to {}\nset C to item 1 of "
                                               "C\nend repeat\n") +
                                QString::fromUtf8(GetParam().use));
    EXPECT_EQ(outcome.number(), GetParam().number) << outcome.message().toStdString();
    if (GetParam().number == 0) {
        EXPECT_EQ(outcome.shown().toStdString(), GetParam().shown);
    } else {
        EXPECT_EQ(outcome.message(), QStringLiteral("The list is nested too deeply."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Uses, DeepListTest,
    ::testing::Values(
        DeepListCase{"return count of R", 0, "1"}, DeepListCase{"set R to 0\nreturn R", 0, "0"},
        DeepListCase{"return R", -2706, ""}, DeepListCase{"return R as text", -2706, ""},
        DeepListCase{"return R is R", -2706, ""}, DeepListCase{"return {R}", -2706, ""},
        DeepListCase{"set X to {}\nset end of X to R", -2706, ""},
        DeepListCase{"return R & {1}", -2706, ""}, DeepListCase{"return item 0 of R", -2706, ""},
        DeepListCase{"return id of R", -2706, ""}));

} // namespace
} // namespace pelorin
