#include "platform/linux/bridge/BridgeScriptableApplication.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// What a Linux user reads when a browser cannot be reached: the browser by name and what to do,
// in words of this system; the numbers stay those scripts test for.
TEST(BridgeErrorText, NamesTheBrowserAndWhatToDoAndKeepsTheNumbers)
{
    struct Case {
        BridgeError::Kind kind;
        qint64 number;
        const char *advice; // a word of what the text tells the user to do
    };
    const Case cases[] = {
        {BridgeError::Kind::notConnected, -1743, "pelorin-ctl bridge install"},
        {BridgeError::Kind::timedOut, -1712, "try again"},
        {BridgeError::Kind::connectionLost, -609, "try again"},
        {BridgeError::Kind::badAnswer, -609, "reload"},
    };
    for (const Case &c : cases) {
        const ScriptError error = BridgeScriptableApplication::scriptError(
            QStringLiteral("Vivaldi"), BridgeError{c.kind, QStringLiteral("the detail")});
        const std::string text = error.message.toStdString();
        EXPECT_EQ(error.number, c.number) << text;
        EXPECT_TRUE(error.message.contains(u"Vivaldi")) << text;
        EXPECT_TRUE(error.message.contains(QLatin1StringView(c.advice), Qt::CaseInsensitive))
            << text;
        EXPECT_FALSE(error.message.contains(u"Apple", Qt::CaseInsensitive)) << text;
        EXPECT_EQ(error.applicationName, QStringLiteral("Vivaldi"));
    }
    // The browser's own words are passed on as they are.
    const ScriptError refused = BridgeScriptableApplication::scriptError(
        QStringLiteral("Vivaldi"),
        BridgeError{BridgeError::Kind::refusedByBrowser, QStringLiteral("No window with id: 9.")});
    EXPECT_EQ(refused.number, -1728);
    EXPECT_EQ(refused.briefMessage, QStringLiteral("No window with id: 9."));
}

} // namespace
} // namespace pelorin
