/*
 * Checks how findActivatedWindow() picks the window of an activated tab from a compositor's list.
 * Each MatchCase gives the windows, the process and the tab title with the id expected back, and
 * one parameterized test runs them all. The cases fix the order of the rules: the process narrows
 * the list, a single remaining window wins whatever its title, and otherwise the title decides.
 */
#include "platform/linux/wayland/CompositorWindows.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>

namespace pelorin {
namespace {

struct MatchCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char *name;
    std::vector<CompositorWindow> windows;
    // Empty when the process is not known, in which case no window may be found.
    std::optional<qint64> processID;
    QString title;
    std::optional<quint64> expected; // the id of the window found
};

// GoogleTest prints a parameter through this operator; the case name is easier to read in a
// failure than the struct's bytes.
std::ostream &operator<<(std::ostream &out, const MatchCase &c)
{
    return out << c.name;
}

// The window titles are the tab's title followed by a browser suffix, which is why the match is on
// a prefix and not on equality.
const QString alpha = QStringLiteral("Alpha — Browser");
const QString alphaLonger = QStringLiteral("Alpha and more — Browser");
const QString beta = QStringLiteral("Beta — Browser");

class FindActivatedWindowTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FindActivatedWindowTest, FindsTheOneWindowOrNone)
{
    const MatchCase &c = GetParam();
    // The first field stays empty, so title and process are all there is to go by.
    const std::optional<CompositorWindow> found =
        findActivatedWindow(c.windows, ActivatedWindow{std::nullopt, c.title, c.processID});
    // Asserted first, so that a window found below also means that c.expected holds a value to
    // dereference.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
        EXPECT_EQ(found->id, *c.expected);
    }
}

// Where several titles match, the shortest wins: both "Alpha — Browser" and "Alpha and more —
// Browser" start with "Alpha", and window 2 is chosen for having less after it. Two windows with
// the same title tie, and a tie gives no window rather than the first one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindActivatedWindowTest,
    ::testing::Values(
        MatchCase{"TheTitledWindowOfTheProcess",
                  {{1, 10, alpha}, {2, 10, beta}, {3, 11, QStringLiteral("Beta")}},
                  10,
                  QStringLiteral("Beta"),
                  2},
        // Another program's window with the very title is no candidate.
        MatchCase{"AnotherProcesssTitleDoesNotCount",
                  {{1, 11, beta}, {2, 10, alpha}, {3, 10, QStringLiteral("Gamma — Browser")}},
                  10,
                  QStringLiteral("Beta"),
                  std::nullopt},
        // The browser has not retitled its only window yet.
        MatchCase{"TheProcesssOnlyWindowWhateverItsTitle",
                  {{1, 10, QStringLiteral("Loading…")}, {2, 11, beta}},
                  10,
                  QStringLiteral("Beta"),
                  1},
        MatchCase{"NoTitleAndOneWindow", {{1, 10, alpha}, {2, 11, beta}}, 10, QString(), 1},
        MatchCase{"NoTitleAndSeveralWindows",
                  {{1, 10, alpha}, {2, 10, beta}},
                  10,
                  QString(),
                  std::nullopt},
        // The tab's own title, not one that merely starts the same way.
        MatchCase{"TheShortestTitleThatStartsWithTheTabs",
                  {{1, 10, alphaLonger}, {2, 10, alpha}, {3, 10, beta}},
                  10,
                  QStringLiteral("Alpha"),
                  2},
        MatchCase{"TwoEquallyGoodWindowsAreNoAnswer",
                  {{1, 10, alpha}, {2, 10, alpha}, {3, 10, beta}},
                  10,
                  QStringLiteral("Alpha"),
                  std::nullopt},
        // A title that ends a window's title, or sits in it, is no match.
        MatchCase{"OnlyAPrefixMatches",
                  {{1, 10, QStringLiteral("x Alpha — Browser")}, {2, 10, beta}},
                  10,
                  QStringLiteral("Alpha"),
                  std::nullopt},
        MatchCase{"CaseCounts",
                  {{1, 10, alpha}, {2, 10, beta}},
                  10,
                  QStringLiteral("alpha"),
                  std::nullopt},
        MatchCase{"NoProcessNoWindow",
                  {{1, 10, alpha}},
                  std::nullopt,
                  QStringLiteral("Alpha"),
                  std::nullopt},
        MatchCase{"NoWindowsAtAll", {}, 10, QStringLiteral("Alpha"), std::nullopt},
        // Titles are the web's text: characters that mean something elsewhere are plain here.
        MatchCase{
            "PunctuationIsPlainText",
            {{1, 10, QStringLiteral("[con_id=1] \"a\" .* (b)|c \\ — Browser")}, {2, 10, beta}},
            10,
            QStringLiteral("[con_id=1] \"a\" .* (b)|c \\"),
            1}),
    [](const ::testing::TestParamInfo<MatchCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace pelorin
