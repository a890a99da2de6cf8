/*
 * Checks how an activated browser window is matched to one in the compositor's list. The process
 * id narrows the list first, then a window whose title starts with the activated title is taken.
 * If no title fits, the process's window is taken only when it has just one. Each remaining doubt
 * gives no window at all.
 */
#include "platform/linux/wayland/CompositorWindows.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// One row of the table below; an empty chosen means that no window may be picked.
struct MatchCase {
    const char *name;
    ActivatedWindow activated;
    std::optional<QString> chosen; // the window's id
};

TEST(CompositorWindowsTest, TheBrowsersWindowIsItsTitledOneElseItsOnlyOneNeverAGuess)
{
    // Process 100 has two windows with different titles, 300 has two with the same title, and 200
    // and 400 have one each. The Mail title occurs under both 100 and 200, so the title alone
    // cannot decide.
    const QList<CompositorWindow> windows{
        {QStringLiteral("1"), 100, QStringLiteral("Mail - Chromium")},
        {QStringLiteral("2"), 100, QStringLiteral("News - Chromium")},
        {QStringLiteral("3"), 200, QStringLiteral("Mail - Firefox")},
        {QStringLiteral("4"), 300, QStringLiteral("Docs - Chromium")},
        {QStringLiteral("5"), 300, QStringLiteral("Docs - Chromium")},
        {QStringLiteral("6"), 400, QStringLiteral("Old title - Brave")},
    };
    const MatchCase cases[] = {
        {"the titled window of the process",
         {std::nullopt, QStringLiteral("News"), 100},
         QStringLiteral("2")},
        {"another process's window of that title is not it",
         {std::nullopt, QStringLiteral("Mail"), 200},
         QStringLiteral("3")},
        {"not yet retitled: the process's only window",
         {std::nullopt, QStringLiteral("New"), 400},
         QStringLiteral("6")},
        {"not yet retitled, several windows: none",
         {std::nullopt, QStringLiteral("Chat"), 100},
         std::nullopt},
        {"two windows of that title: none",
         {std::nullopt, QStringLiteral("Docs"), 300},
         std::nullopt},
        {"no process named: none",
         {std::nullopt, QStringLiteral("Mail"), std::nullopt},
         std::nullopt},
        {"a process without windows: none",
         {std::nullopt, QStringLiteral("Mail"), 999},
         std::nullopt},
        // A title is a prefix, not a pattern.
        {"pattern characters are plain text",
         {std::nullopt, QStringLiteral("M.*"), 100},
         std::nullopt},
    };
    for (const MatchCase &row : cases) {
        SCOPED_TRACE(row.name);
        const std::optional<CompositorWindow> chosen = browserWindowAmong(windows, row.activated);
        EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, row.chosen);
    }
}

} // namespace
} // namespace pelorin
