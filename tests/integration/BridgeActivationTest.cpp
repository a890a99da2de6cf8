// Profiles through the bridge: their tabs named apart, each activated with one request to the host
// it was listed through.

#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/ChromiumTabProvider.h"
#include "integration/BridgeHostFixture.h"
#include "platform/linux/bridge/BridgeApplicationResolver.h"
#include "platform/linux/bridge/BridgeLocation.h"
#include "platform/linux/bridge/BridgeTabActivator.h"
#include "script/ScriptEngine.h"
#include "support/BridgedSockets.h"
#include "support/FakeHost.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pelorin {
namespace {

using test::FakeBrowser;
using test::ping;
using test::tab;
using test::window;

class BridgeActivationTest : public test::BridgeHostFixture {};

// Two profiles whose extensions report the very same window and tab ids (Firefox counts both from
// 1 in every profile) still give distinct tabs, each named after the host it came through.
TEST_F(BridgeActivationTest, TwoProfilesWithTheSameIdsGiveDistinctTabs)
{
    auto first = startHost();
    auto second = startHost();
    test::FakeWorkspace workspace;
    workspace.launch(BrowserKind(BrowserKind::chromium).bundleID());
    AppleScriptRunner runner(
        std::make_shared<ScriptEngine>(std::make_shared<BridgeApplicationResolver>(workspace)));
    ChromiumTabProvider provider(BrowserKind::chromium, runner);

    QFuture<QList<Tab>> fetch = provider.fetchTabs();
    for (FakeBrowser *profile : {first.get(), second.get()})
        answerWindows(*profile, {window(1, 10, {tab(11, "same", true), tab(12, "same")})});
    fetch.waitForFinished();
    QStringList ids;
    for (const Tab &tab : fetch.result())
        ids << tab.id();
    ids.sort();
    QStringList expected;
    for (const FakeBrowser *profile : {first.get(), second.get()}) {
        for (const char *tabId : {"11", "12"})
            expected << QStringLiteral("chromium|w%1.1|t%2").arg(profile->hostPid()).arg(tabId);
    }
    expected.sort();
    EXPECT_EQ(ids, expected);
}

using test::bridgeTab;

// One `activate` request on one connection, to the host the tab came through and to no other,
// though another profile has a tab with the very same ids; the answer names the window and, from
// the host, the browser's process (here: the test, which started the host).
TEST_F(BridgeActivationTest, ActivationIsOneRequestToTheTabsOwnHost)
{
    auto first = startHost();
    auto second = startHost();
    BridgeTabActivator activator;
    const Tab tab = bridgeTab(second->hostPid(), QStringLiteral("11"));
    ASSERT_TRUE(activator.reaches(tab));
    const QJsonObject before = ping(second->socketPath());

    QFuture<ActivatedWindow> done = activator.activate(tab);
    auto request = second->nextRequest();
    ASSERT_TRUE(request.has_value());
    const QJsonValue id = request->take("id");
    EXPECT_EQ(*request, (QJsonObject{{"type", "activate"}, {"tabId", 11}}));
    second->send({{"id", id}, {"ok", true}, {"windowId", 1}, {"title", "Same"}});
    done.waitForFinished();
    EXPECT_EQ(done.result(),
              (ActivatedWindow{tab.windowID, QStringLiteral("Same"), qint64(::getpid())}));
    EXPECT_FALSE(first->nextRequest(200).has_value()) << "the other profile was not asked";

    const QJsonObject after = ping(second->socketPath());
    EXPECT_EQ(before.value("browserPid").toDouble(), double(::getpid()));
    EXPECT_EQ(after.value("connectionsAccepted").toDouble() -
                  before.value("connectionsAccepted").toDouble(),
              2)
        << "the activation's and the second ping's";
    EXPECT_EQ(after.value("requestsForwarded").toDouble() -
                  before.value("requestsForwarded").toDouble(),
              1);
}

// A browser from Flathub starts its host inside its sandbox, where the host's parent has a number
// of the sandbox's own that names another process outside it, or none: there the host names the
// browser by the sandbox's application id alone, and only a valid one. What the extension writes
// under either name never passes.
TEST_F(BridgeActivationTest, InASandboxTheAppIdNamesTheBrowserInPlaceOfItsProcess)
{
    const struct {
        const char *what;
        std::optional<QByteArray> flatpakID;
        std::optional<qint64> processID;
        std::optional<QString> appID;
    } cases[] = {
        {"outside a sandbox", std::nullopt, qint64(::getpid()), std::nullopt},
        {"in a sandbox", "org.chromium.Chromium", std::nullopt,
         QStringLiteral("org.chromium.Chromium")},
        {"in a sandbox that names no valid application", "org.x.y\"; kill", std::nullopt,
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.flatpakID)
            environment.set("FLATPAK_ID", *c.flatpakID);
        else
            environment.unset("FLATPAK_ID");
        auto browser = startHost();
        const QJsonObject pong = ping(browser->socketPath());
        EXPECT_EQ(pong.contains("browserPid"), c.processID.has_value());
        EXPECT_EQ(pong.value("browserAppId").toString(), c.appID.value_or(QString()));

        BridgeTabActivator activator;
        const Tab tab = bridgeTab(browser->hostPid(), QStringLiteral("11"));
        QFuture<ActivatedWindow> done = activator.activate(tab);
        auto request = browser->nextRequest();
        ASSERT_TRUE(request.has_value());
        browser->send({{"id", request->value("id")},
                       {"ok", true},
                       {"windowId", 1},
                       {"title", "Same"},
                       {"browserPid", 1},
                       {"browserAppId", "org.example.Impostor"}});
        done.waitForFinished();
        EXPECT_EQ(done.result(),
                  (ActivatedWindow{tab.windowID, QStringLiteral("Same"), c.processID, c.appID}));
    }
}

// In a sandbox the browser's executable lies where the sandbox puts it, and names no browser:
// the sandbox's application id, Flathub's for the browser, does.
TEST_F(BridgeActivationTest, InASandboxTheAppIdNamesTheBrowserThatStartedTheHost)
{
    environment.set("FLATPAK_ID", "com.brave.Browser");
    QProcess brave;
    brave.start(host(), {});
    ASSERT_TRUE(brave.waitForStarted());
    const QString socket = BridgeLocation::socketPath(QStringLiteral("brave"), brave.processId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 10'000));
    brave.closeWriteChannel(); // as the browser quitting
    EXPECT_TRUE(brave.waitForFinished(10'000));

    environment.set("FLATPAK_ID", "org.example.NoBrowser");
    QProcess unknown;
    unknown.start(host(), {});
    ASSERT_TRUE(unknown.waitForFinished(10'000));
    EXPECT_EQ(unknown.exitCode(), 2);
    EXPECT_TRUE(unknown.readAllStandardError().contains("not started by a supported browser"));
}

// A closed tab, or a profile whose host has gone, reads as the script route says it; so does a
// refusal.
TEST_F(BridgeActivationTest, ActivationFailuresReadAsTheScriptRouteSaysThem)
{
    auto browser = startHost();
    const QString bundleID = BrowserKind(BrowserKind::chromium).bundleID();
    const TabProviderError tabGone = TabProviderError::scriptFailed(
        bundleID, QStringLiteral("This tab is no longer open. (9001)"));
    struct Case {
        const char *name;
        std::optional<QJsonObject> answer; // none: the host is not asked
        qint64 hostPid;
        TabProviderError expected;
    };
    ASSERT_FALSE(BridgeLocation::prepareDirectory().has_value());
    const qint64 crashed = 999'999'998;
    const QString crashedSocket = BridgeLocation::socketPath(QStringLiteral("chromium"), crashed);
    ASSERT_TRUE(test::leaveDeadSocket(crashedSocket));
    const Case cases[] = {
        {"closed tab", QJsonObject{{"ok", false}, {"gone", true}, {"error", "No tab with id: 11."}},
         browser->hostPid(), tabGone},
        {"refused", QJsonObject{{"ok", false}, {"error", "Tabs cannot be edited right now."}},
         browser->hostPid(),
         TabProviderError::scriptFailed(
             bundleID,
             QStringLiteral("Chromium got an error: Tabs cannot be edited right now. (-1728)"))},
        {"no window in the answer", QJsonObject{{"ok", true}}, browser->hostPid(),
         TabProviderError::scriptFailed(
             bundleID,
             QStringLiteral("Pelorin cannot talk to Chromium: no window in the answer. Reload the "
                            "Pelorin extension in Chromium; if that does not help, run "
                            "“pelorin-ctl bridge install” again. (-609)"))},
        {"host gone", std::nullopt, 999'999'999, tabGone},
        {"host crashed, its socket left", std::nullopt, crashed, tabGone},
    };
    BridgeTabActivator activator;
    for (const Case &c : cases) {
        QFuture<ActivatedWindow> done = activator.activate(bridgeTab(c.hostPid, "11"));
        if (c.answer) {
            const auto request = browser->nextRequest();
            ASSERT_TRUE(request.has_value()) << c.name;
            QJsonObject answer = *c.answer;
            answer.insert("id", request->value("id"));
            browser->send(answer);
        }
        try {
            done.waitForFinished();
            ADD_FAILURE() << c.name << ": succeeded";
        } catch (const TabProviderError &error) {
            EXPECT_EQ(error, c.expected) << c.name << ": " << error.description().toStdString();
        }
    }
    EXPECT_FALSE(browser->nextRequest(200).has_value());
    EXPECT_FALSE(QFileInfo::exists(crashedSocket)) << "a dead host's socket is removed";
}

TEST(BridgeTabActivator, ReachesOnlyTabsListedThroughABridge)
{
    Tab reached;
    reached.browser = BrowserKind::firefox;
    reached.windowID = QStringLiteral("41872.3");
    reached.tabID = QStringLiteral("4");
    const BridgeTabActivator activator;
    EXPECT_TRUE(activator.reaches(reached));
    struct Case {
        const char *name;
        std::function<void(Tab &)> change;
    };
    const Case cases[] = {
        {"Safari", [](Tab &tab) { tab.browser = BrowserKind::safari; }},
        {"a window id of another kind", [](Tab &tab) { tab.windowID = QStringLiteral("3"); }},
        {"no window id", [](Tab &tab) { tab.windowID.reset(); }},
        {"no tab id", [](Tab &tab) { tab.tabID.reset(); }},
        {"a tab id that is no number", [](Tab &tab) { tab.tabID = QStringLiteral("4a"); }},
        {"a negative tab id", [](Tab &tab) { tab.tabID = QStringLiteral("-4"); }},
        {"a tab id JSON cannot carry",
         [](Tab &tab) { tab.tabID = QStringLiteral("9007199254740993"); }},
    };
    for (const Case &c : cases) {
        Tab tab = reached;
        c.change(tab);
        EXPECT_FALSE(activator.reaches(tab)) << c.name;
    }
}

} // namespace
} // namespace pelorin
