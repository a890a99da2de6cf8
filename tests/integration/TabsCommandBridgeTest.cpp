// `pelorin-ctl tabs` through the real bridge, the test playing the browser: a listing that is
// refused or cut short is a failure, never an empty or partial success.

#include "integration/BridgeHostFixture.h"
#include "platform/linux/bridge/UnixSocket.h"
#include "support/CtlProcess.h"
#include "support/DecoyProcess.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace pelorin {
namespace {

using test::CtlRun;
using test::FakeBrowser;

// Answers one request the host passed on.
using Answerer = std::function<QJsonObject(const QJsonObject &request)>;

class TabsCommandBridgeTest : public test::BridgeHostFixture {
protected:
    // `pelorin-ctl tabs --json` while `browser` answers what reaches it.
    static CtlRun tabs(FakeBrowser &browser, const Answerer &answer)
    {
        return ctl(browser, {QStringLiteral("tabs"), QStringLiteral("--json")}, answer);
    }

    static CtlRun ctl(FakeBrowser &browser, const QStringList &arguments, const Answerer &answer)
    {
        QProcess ctl;
        ctl.start(QStringLiteral(PELORIN_CTL), arguments);
        EXPECT_TRUE(ctl.waitForStarted());
        const QDeadlineTimer deadline(60'000);
        while (!ctl.waitForFinished(0) && !deadline.hasExpired()) {
            if (const auto request = browser.nextRequest(50))
                browser.send(answer(*request));
        }
        test::stopProcess(ctl);
        return {ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1,
                ctl.readAllStandardOutput(), ctl.readAllStandardError()};
    }

    static QJsonArray tabsOf(const CtlRun &run)
    {
        return run.json().object().value("tabs").toArray();
    }

    // Chromium counts as running for as long as the test does.
    test::DecoyProcess chromium{QStringLiteral("chromium-browser")};
};

QJsonObject listing(const QJsonObject &request)
{
    return {{"id", request.value("id")},
            {"ok", true},
            {"windows",
             QJsonArray{test::window(1, 5, {test::tab(11, "a", true), test::tab(12, "b")})}}};
}

QJsonObject refusal(const QJsonObject &request)
{
    return {
        {"id", request.value("id")}, {"ok", false}, {"error", "Tabs cannot be read right now."}};
}

TEST_F(TabsCommandBridgeTest, ARefusedListingFailsTheCommand)
{
    auto browser = startHost();
    struct Case {
        const char *name;
        Answerer answer;
        bool listed;
    };
    const Case cases[] = {
        {"listed", listing, true},
        {"refused by the browser", refusal, false},
    };
    for (const Case &c : cases) {
        const CtlRun run = tabs(*browser, c.answer);
        const QJsonArray failures = test::tabsFailuresOf(run, QStringLiteral("chromium"));
        if (c.listed) {
            EXPECT_EQ(tabsOf(run).size(), 2) << c.name << run.err.toStdString();
            EXPECT_TRUE(failures.isEmpty()) << c.name << run.err.toStdString();
        } else {
            EXPECT_TRUE(tabsOf(run).isEmpty()) << c.name;
            ASSERT_EQ(failures.size(), 1) << c.name << run.err.toStdString();
            EXPECT_TRUE(failures[0]["description"].toString().contains(u"cannot be read"))
                << c.name << failures[0]["description"].toString().toStdString();
        }
        // Any browser missing from the listing fails the command.
        EXPECT_EQ(run.exitCode, test::tabsExitStatus(run)) << c.name << run.err.toStdString();
        if (!c.listed) {
            EXPECT_EQ(run.exitCode, 1) << c.name;
        }
    }
}

// `search` reads the same listing: a browser missing from it fails the command as it fails
// `tabs`, after the hits of the others are printed.
TEST_F(TabsCommandBridgeTest, ARefusedListingFailsTheSearch)
{
    auto browser = startHost();
    const QStringList search{QStringLiteral("search"), QStringLiteral("example"),
                             QStringLiteral("--json")};

    const CtlRun listed = ctl(*browser, search, listing);
    EXPECT_EQ(listed.json().array().size(), 2) << listed.err.toStdString();
    EXPECT_FALSE(test::unreadBrowsersOf(listed).contains(u"chromium")) << listed.err.toStdString();
    EXPECT_EQ(listed.exitCode, test::searchExitStatus(listed)) << listed.err.toStdString();

    const CtlRun refused = ctl(*browser, search, refusal);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.json().isArray()) << refused.out.toStdString();
    EXPECT_TRUE(refused.json().array().isEmpty());
    EXPECT_TRUE(test::unreadBrowsersOf(refused).contains(u"chromium")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("Tabs cannot be read right now."))
        << refused.err.toStdString();
}

// --recent lists the tabs most recently used first and breaks ties by that order; tabs whose
// browser gives no time keep the listing's order. Without it, equal hits go by title.
TEST_F(TabsCommandBridgeTest, RecentKeepsTheOrderOfEqualHits)
{
    auto browser = startHost();
    const Answerer titlesBackwards = [](const QJsonObject &request) {
        return QJsonObject{{"id", request.value("id")},
                           {"ok", true},
                           {"windows", QJsonArray{test::window(
                                           1, 5, {test::tab(11, "b", true), test::tab(12, "a")})}}};
    };
    const auto titles = [](const QJsonArray &entries, const char *member) {
        QStringList list;
        for (const QJsonValue &entry : entries)
            list << (member ? entry[member] : entry)["title"].toString();
        return list;
    };
    struct Case {
        QStringList arguments;
        QStringList titles;
    };
    const Case cases[] = {
        {{"search", "example", "--json"}, {"a", "b"}},
        {{"search", "example", "--recent", "--json"}, {"b", "a"}},
        {{"tabs", "--recent", "--json"}, {"b", "a"}},
    };
    for (const Case &c : cases) {
        const CtlRun run = ctl(*browser, c.arguments, titlesBackwards);
        const QString name = c.arguments.join(u' ');
        const bool listing = c.arguments.first() == u"tabs";
        const QJsonArray entries = listing ? tabsOf(run) : run.json().array();
        EXPECT_EQ(titles(entries, listing ? nullptr : "tab"), c.titles)
            << name.toStdString() << run.err.toStdString();
        for (const QJsonValue &entry : entries) {
            const QJsonValue tab = listing ? entry : entry["tab"];
            for (const char *state : {"active", "audible", "muted", "pinned"})
                EXPECT_TRUE(tab[state].isBool()) << name.toStdString() << state;
        }
    }
}

// Slow-loris against the host while it has few descriptors: the command is still served in full.
TEST_F(TabsCommandBridgeTest, StalledConnectionsLeaveTheListingWhole)
{
    auto browser = std::make_unique<FakeBrowser>(host(), QStringLiteral("chromium"), [] {
        const rlimit low{64, 64};
        ::setrlimit(RLIMIT_NOFILE, &low);
    });
    ASSERT_TRUE(browser->waitForSocket());
    ASSERT_TRUE(browser->nextRequest().has_value()); // hello
    std::vector<UnixSocket> stalled;
    for (int i = 0; i < 100; ++i) {
        auto connection = UnixSocket::connectTo(browser->socketPath(), QDeadlineTimer(10'000));
        if (auto *socket = std::get_if<UnixSocket>(&connection)) {
            socket->sendAll(QByteArray(2, '\x10'), QDeadlineTimer(10'000));
            stalled.push_back(std::move(*socket));
        } else {
            QThread::msleep(1); // the backlog is full: the host has yet to take the others
        }
    }

    const CtlRun run = tabs(*browser, listing);
    EXPECT_EQ(tabsOf(run).size(), 2) << run.err.toStdString();
    EXPECT_TRUE(test::tabsFailuresOf(run, QStringLiteral("chromium")).isEmpty())
        << run.err.toStdString();
    EXPECT_EQ(run.exitCode, test::tabsExitStatus(run)) << run.err.toStdString();
}

} // namespace
} // namespace pelorin
