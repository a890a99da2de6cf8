// Tabs closed through the bridge: one request to the host the tab was listed through; a tab or a
// host already gone counts as closed, anything else fails in the bridge's words.

#include "core/browsers/TabProviderError.h"
#include "integration/BridgeHostFixture.h"
#include "platform/linux/bridge/BridgeLocation.h"
#include "platform/linux/bridge/BridgeTabCloser.h"
#include "support/BridgedSockets.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::ping;

class BridgeClosingTest : public test::BridgeHostFixture {};

using test::bridgeTab;

std::optional<TabProviderError> failureOf(QFuture<void> closing)
{
    try {
        closing.waitForFinished();
    } catch (const TabProviderError &error) {
        return error;
    }
    return std::nullopt;
}

// Though another profile has a tab with the very same ids.
TEST_F(BridgeClosingTest, ClosingIsOneRequestToTheTabsOwnHost)
{
    auto first = startHost();
    auto second = startHost();
    BridgeTabCloser closer;
    const Tab tab = bridgeTab(second->hostPid(), QStringLiteral("11"));
    ASSERT_TRUE(closer.reaches(tab));
    const QJsonObject before = ping(second->socketPath());

    QFuture<void> done = closer.close(tab);
    auto request = second->nextRequest();
    ASSERT_TRUE(request.has_value());
    const QJsonValue id = request->take("id");
    EXPECT_EQ(*request, (QJsonObject{{"type", "close"}, {"tabId", 11}}));
    second->send({{"id", id}, {"ok", true}});
    EXPECT_EQ(failureOf(done), std::nullopt);
    EXPECT_FALSE(first->nextRequest(200).has_value()) << "the other profile was not asked";

    const QJsonObject after = ping(second->socketPath());
    EXPECT_EQ(after.value("connectionsAccepted").toDouble() -
                  before.value("connectionsAccepted").toDouble(),
              2)
        << "the close's and the second ping's";
    EXPECT_EQ(after.value("requestsForwarded").toDouble() -
                  before.value("requestsForwarded").toDouble(),
              1);
}

TEST_F(BridgeClosingTest, WhatIsGoneCountsAsClosedAndOtherFailuresSayWhatToDo)
{
    auto browser = startHost();
    const QString bundleID = BrowserKind(BrowserKind::chromium).bundleID();
    ASSERT_FALSE(BridgeLocation::prepareDirectory().has_value());
    const qint64 crashed = 999'999'998;
    const QString crashedSocket = BridgeLocation::socketPath(QStringLiteral("chromium"), crashed);
    ASSERT_TRUE(test::leaveDeadSocket(crashedSocket));
    struct Case {
        const char *name;
        std::optional<QJsonObject> answer; // none: the host is not asked
        qint64 hostPid;
        std::optional<TabProviderError> expected; // none: closed
    };
    const Case cases[] = {
        {"closed", QJsonObject{{"ok", true}}, browser->hostPid(), std::nullopt},
        {"already closed", QJsonObject{{"ok", true}, {"gone", true}}, browser->hostPid(),
         std::nullopt},
        {"refused as gone", QJsonObject{{"ok", false}, {"gone", true}, {"error", "No tab."}},
         browser->hostPid(), std::nullopt},
        {"refused", QJsonObject{{"ok", false}, {"error", "Tabs cannot be edited right now."}},
         browser->hostPid(),
         TabProviderError::scriptFailed(
             bundleID,
             QStringLiteral("Chromium got an error: Tabs cannot be edited right now. (-1728)"))},
        {"host gone with its browser", std::nullopt, 999'999'999, std::nullopt},
        {"host crashed, its socket left", std::nullopt, crashed, std::nullopt},
    };
    BridgeTabCloser closer;
    for (const Case &c : cases) {
        QFuture<void> done = closer.close(bridgeTab(c.hostPid, "11"));
        if (c.answer) {
            const auto request = browser->nextRequest();
            ASSERT_TRUE(request.has_value()) << c.name;
            QJsonObject answer = *c.answer;
            answer.insert("id", request->value("id"));
            browser->send(answer);
        }
        const std::optional<TabProviderError> failure = failureOf(done);
        EXPECT_EQ(failure, c.expected)
            << c.name << ": " << (failure ? failure->description().toStdString() : "closed");
    }
    EXPECT_FALSE(browser->nextRequest(200).has_value());
    EXPECT_FALSE(QFileInfo::exists(crashedSocket)) << "a dead host's socket is removed";
}

// A browser that never answers: the close fails at the command deadline, saying so, and the
// closer's destructor waits for it rather than leave it running.
TEST_F(BridgeClosingTest, ABrowserThatDoesNotAnswerFailsAtTheDeadline)
{
    auto browser = startHost();
    QFuture<void> done;
    {
        BridgeTabCloser closer(
            BridgeTimeouts{std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
        done = closer.close(bridgeTab(browser->hostPid(), QStringLiteral("11")));
    }
    EXPECT_TRUE(done.isFinished());
    const std::optional<TabProviderError> failure = failureOf(done);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message(),
              QStringLiteral("Chromium did not answer in time. It may be busy: try again. If it "
                             "keeps happening, reload the Pelorin extension in Chromium or "
                             "restart Chromium. (-1712)"));
    EXPECT_TRUE(browser->nextRequest().has_value()) << "the request reached the browser";
}

} // namespace
} // namespace pelorin
