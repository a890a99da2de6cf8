/*
 * Checks how the window of an activated browser tab is picked from a compositor's list, or that
 * none is picked. Each row of a table holds the windows, what is known of the tab and the id
 * expected back, and one parameterised test hands the rows to findActivatedWindow. Together the
 * rows fix the order of the rule: candidates are chosen by app id if there is one and otherwise by
 * process, a sole candidate wins, and among several the title decides. No compositor runs and no
 * row changes anything another one reads, so rows can be added or moved freely.
 */
#include "platform/linux/wayland/CompositorWindows.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>

namespace pelorin {
namespace {

// One row of the table, filled by position in the order of the members, so a member put in the
// middle would shift the values after it in the rows. A new one belongs at the end with a default,
// as appID has.
struct MatchCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char *name;
    // Each window is written as its id, process number, title and, where the row needs them, its
    // program names, of which it can have several.
    std::vector<CompositorWindow> windows;
    std::optional<qint64> processID;
    QString title;
    // Empty when no window may be chosen, which is the answer to a tie as well as to no match.
    std::optional<quint64> expected; // the id of the window found
    // When it is left out, the search goes by processID. An empty string is something else: an app
    // id is given, and it matches no window.
    std::optional<QString> appID = std::nullopt;
};

// GoogleTest prints the parameter through this when a case fails; without it the struct would be
// shown as raw bytes.
std::ostream &operator<<(std::ostream &out, const MatchCase &c)
{
    return out << c.name;
}

// The tab's own title comes first and the browser's name after it, which is why titles are matched
// by prefix: "Alpha" begins both this one and alphaLonger.
const QString alpha = QStringLiteral("Alpha — Browser");
const QString alphaLonger = QStringLiteral("Alpha and more — Browser");
const QString beta = QStringLiteral("Beta — Browser");
const QString app = QStringLiteral("org.example.Browser");
// Shares its leading parts with app, so comparing only those would take one program for the other.
const QString otherApp = QStringLiteral("org.example.Other");

class FindActivatedWindowTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FindActivatedWindowTest, FindsTheOneWindowOrNone)
{
    const MatchCase &c = GetParam();
    // The first member stays empty in every row, so the result rests on title, process and app id
    // alone.
    const std::optional<CompositorWindow> found = findActivatedWindow(
        c.windows, ActivatedWindow{std::nullopt, c.title, c.processID, c.appID});
    // Fatal, because the lines below read both optionals: a window found where none is expected
    // would otherwise dereference an empty expected.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
        EXPECT_EQ(found->id, *c.expected);
    }
}

// A row about titles needs at least two candidates, since a sole one is taken whatever its title.
// For "Alpha" in process 10, the titles of windows 1 and 2, of 24 and 15 characters, both start
// with it; the shorter wins, so 2 is found, while two of 15 characters tie and give nothing. With
// an app id the process is ignored: process 10 and "Alpha" fit window 1, yet window 2 is found, as
// it alone carries the app. The empty app id meets a window whose program name is empty too, which
// plain equality would have found.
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
            1},
        // A browser in a sandbox: its windows are those of its application, whichever processes
        // the compositor sees behind them, and the title rule is the same.
        MatchCase{"TheTitledWindowOfTheApp",
                  {{1, 10, alpha, {app}}, {2, 11, beta, {app}}, {3, 12, beta, {otherApp}}},
                  std::nullopt,
                  QStringLiteral("Beta"),
                  2,
                  app},
        // The process number from inside a sandbox names another program's window outside it.
        MatchCase{"AnAppIdIsAskedForInPlaceOfTheProcess",
                  {{1, 10, alpha}, {2, 20, QStringLiteral("Loading…"), {app}}},
                  10,
                  QStringLiteral("Alpha"),
                  2,
                  app},
        MatchCase{"TheAppsOnlyWindowWhateverItsTitle",
                  {{1, 10, QStringLiteral("Loading…"), {app}}, {2, 11, beta, {otherApp}}},
                  std::nullopt,
                  QStringLiteral("Beta"),
                  1,
                  app},
        MatchCase{"NoTitleAndSeveralWindowsOfTheApp",
                  {{1, 10, alpha, {app}}, {2, 11, beta, {app}}},
                  std::nullopt,
                  QString(),
                  std::nullopt,
                  app},
        MatchCase{"TwoEquallyGoodWindowsOfTheAppAreNoAnswer",
                  {{1, 10, alpha, {app}}, {2, 11, alpha, {app}}},
                  std::nullopt,
                  QStringLiteral("Alpha"),
                  std::nullopt,
                  app},
        // X11 classes are capitalised; compositors may hand on a desktop file's name.
        MatchCase{"CaseAndADesktopFilesSuffixDoNotCount",
                  {{1, 10, alpha, {QStringLiteral("Org.Example.browser.desktop")}},
                   {2, 11, beta, {otherApp}}},
                  std::nullopt,
                  QStringLiteral("Alpha"),
                  1,
                  app},
        MatchCase{"AnyOfTheWindowsProgramNamesCounts",
                  {{1, 10, alpha, {QStringLiteral("browser"), app}}, {2, 11, beta, {otherApp}}},
                  std::nullopt,
                  QStringLiteral("Alpha"),
                  1,
                  app},
        MatchCase{"AnAppIdOnlyMatchesWhole",
                  {{1, 10, alpha, {app + QStringLiteral(".Beta")}},
                   {2, 10, alpha, {QStringLiteral("org.example")}},
                   {3, 10, alpha, {QStringLiteral("xorg.example.Browser")}}},
                  std::nullopt,
                  QStringLiteral("Alpha"),
                  std::nullopt,
                  app},
        MatchCase{"AnEmptyAppIdMatchesNothing",
                  {{1, 10, alpha, {QString()}}, {2, 10, alpha}},
                  10,
                  QStringLiteral("Alpha"),
                  std::nullopt,
                  QString()}),
    [](const ::testing::TestParamInfo<MatchCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace pelorin
