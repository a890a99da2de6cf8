#include "bridge/NativeHost.h"
#include "integration/BridgeHostFixture.h"
#include "platform/linux/bridge/BridgeLocation.h"
#include "platform/linux/bridge/BridgeProtocol.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/UnixSocket.h"
#include "support/BridgedSockets.h"
#include "support/FakeBrowser.h"
#include "support/ScopedEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pelorin {
namespace {

using test::exchange;
using test::FakeBrowser;
using test::tab;
using test::window;

class BridgeHostTest : public test::BridgeHostFixture {};

TEST_F(BridgeHostTest, ProfilesMergeFrontToBackAndMalformedEntriesAreLeftOut)
{
    auto first = startHost();
    auto second = startHost();
    const BrowserBridge bridge(BrowserKind::chromium, std::chrono::seconds(20));
    auto windows = QtConcurrent::run([&] { return bridge.windows(); });

    // Sockets are asked in host-pid order.
    FakeBrowser &earlier = first->hostPid() < second->hostPid() ? *first : *second;
    FakeBrowser &later = first->hostPid() < second->hostPid() ? *second : *first;
    answerWindows(earlier,
                  {window(1, 300, {tab(11, "a", true), tab(12, "b")}), window(2, 100, {}),
                   QJsonObject{{"id", "not a number"}, {"tabs", QJsonArray{}}},
                   window(3, 50, {tab(31, "c"), QJsonObject{{"id", 1.5}}, tab(32, "d", true)})});
    answerWindows(later, {window(7, 200, {tab(71, "e")})});

    const auto result = windows.result();
    ASSERT_TRUE(std::holds_alternative<QList<BridgeWindow>>(result));
    const auto &list = std::get<QList<BridgeWindow>>(result);
    QList<qint64> order;
    for (const BridgeWindow &w : list)
        order << w.id;
    EXPECT_EQ(order, (QList<qint64>{1, 7, 2, 3}));
    EXPECT_EQ(list[0].activeTabIndex, 1);
    EXPECT_EQ(list[1].socketPath, later.socketPath());
    EXPECT_EQ(list[1].hostPid, later.hostPid());
    EXPECT_EQ(list[0].qualifiedID(), (BridgeWindowID{earlier.hostPid(), 1}));
    ASSERT_EQ(list[3].tabs.size(), 2);
    EXPECT_EQ(list[3].tabs[1].id, 32);
    EXPECT_EQ(list[3].activeTabIndex, 2);
}

TEST_F(BridgeHostTest, ActivationIsRelayedWithCheckedFields)
{
    auto browser = startHost();
    const BrowserBridge bridge(BrowserKind::chromium, std::chrono::seconds(20));
    auto done = QtConcurrent::run([&] { return bridge.activateTab(browser->socketPath(), 5, 55); });
    const auto request = browser->nextRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->value("type").toString(), QStringLiteral("activateTab"));
    EXPECT_EQ(request->value("windowId").toDouble(), 5);
    EXPECT_EQ(request->value("tabId").toDouble(), 55);
    browser->send({{"id", request->value("id")}, {"ok", true}});
    EXPECT_FALSE(done.result().has_value());

    auto refused = QtConcurrent::run([&] { return bridge.focusWindow(browser->socketPath(), 9); });
    const auto focus = browser->nextRequest();
    ASSERT_TRUE(focus.has_value());
    browser->send({{"id", focus->value("id")}, {"ok", false}, {"error", "No window with id: 9."}});
    const auto error = refused.result();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, BridgeError::Kind::refusedByBrowser);
    EXPECT_EQ(error->message, QStringLiteral("No window with id: 9."));
}

// Every request the extension answers reaches it with its checked fields and nothing else a
// client put in.
TEST_F(BridgeHostTest, BrowserRequestsAreForwardedWithTheirFieldsAlone)
{
    auto browser = startHost();
    for (const BridgeProtocol::Request &known : BridgeProtocol::requests) {
        if (known.answeredBy != BridgeProtocol::Answerer::browser)
            continue;
        const QString type = known.type;
        QJsonObject sent{{"type", type}, {"code", "alert(1)"}};
        QJsonObject expected{{"type", type}};
        for (const BridgeProtocol::Field field : BridgeProtocol::allFields) {
            if (!(known.fields & field))
                continue;
            const QJsonValue value = field == BridgeProtocol::url
                                         ? QJsonValue(QStringLiteral("https://example.test/"))
                                     : (field & BridgeProtocol::switchFields) ? QJsonValue(true)
                                                                              : QJsonValue(7);
            sent.insert(BridgeProtocol::fieldName(field), value);
            expected.insert(BridgeProtocol::fieldName(field), value);
        }
        auto answer = QtConcurrent::run(
            [&] { return exchange(browser->socketPath(), *BridgeFrame::encode(sent, 1024)); });
        auto request = browser->nextRequest();
        ASSERT_TRUE(request.has_value()) << type.toStdString();
        const QJsonValue id = request->take("id");
        EXPECT_EQ(*request, expected) << type.toStdString();
        browser->send({{"id", id}, {"ok", true}});
        const auto answered = answer.result();
        ASSERT_TRUE(answered.has_value()) << type.toStdString();
        EXPECT_EQ(answered->value("ok"), QJsonValue(true)) << type.toStdString();
    }
}

// A switch left out is not sent on; one written false is.
TEST_F(BridgeHostTest, SwitchesAreForwardedOnlyWhenGiven)
{
    auto browser = startHost();
    auto answer = QtConcurrent::run([&] {
        return exchange(browser->socketPath(), *BridgeFrame::encode({{"type", "openTab"},
                                                                     {"windowId", 1},
                                                                     {"url", "https://t.test/"},
                                                                     {"muted", false}},
                                                                    1024));
    });
    auto request = browser->nextRequest();
    ASSERT_TRUE(request.has_value());
    const QJsonValue id = request->take("id");
    EXPECT_EQ(
        *request,
        (QJsonObject{
            {"type", "openTab"}, {"windowId", 1}, {"url", "https://t.test/"}, {"muted", false}}));
    browser->send({{"id", id}, {"ok", true}});
    EXPECT_TRUE(answer.result().has_value());
}

// Listings are shared by everyone who asks while one is on its way, but never by a client that
// has closed a tab since: its listing is asked for anew, and lacks the tab.
TEST_F(BridgeHostTest, AListingAskedAfterACloseIsNotOneAskedBeforeIt)
{
    auto browser = startHost();
    const BrowserBridge bridge(BrowserKind::chromium, std::chrono::seconds(20));
    auto earlier = QtConcurrent::run([&] { return bridge.windows(); });
    const auto earlierRequest = browser->nextRequest();
    ASSERT_TRUE(earlierRequest.has_value());
    ASSERT_EQ(earlierRequest->value("type").toString(), QStringLiteral("windows"));

    auto closing = QtConcurrent::run([&] { return bridge.close(browser->hostPid(), 12); });
    const auto close = browser->nextRequest();
    ASSERT_TRUE(close.has_value());
    EXPECT_EQ(close->value("type").toString(), QStringLiteral("close"));
    EXPECT_EQ(close->value("tabId").toInteger(), 12);
    browser->send({{"id", close->value("id")}, {"ok", true}});
    const auto closed = closing.result();
    ASSERT_TRUE(std::holds_alternative<BridgeClosed>(closed));
    EXPECT_EQ(std::get<BridgeClosed>(closed), BridgeClosed::closed);

    auto later = QtConcurrent::run([&] { return bridge.windows(); });
    const auto laterRequest = browser->nextRequest();
    ASSERT_TRUE(laterRequest.has_value()) << "the later listing waited for the earlier one";
    EXPECT_EQ(laterRequest->value("type").toString(), QStringLiteral("windows"));
    answerWindowsTo(*browser, *laterRequest, {window(1, 10, {tab(11, "a", true)})});
    answerWindowsTo(*browser, *earlierRequest, {window(1, 10, {tab(11, "a", true), tab(12, "b")})});
    const auto tabsOf = [](const std::variant<QList<BridgeWindow>, BridgeError> &listing) {
        qsizetype count = -1;
        if (const auto *windows = std::get_if<QList<BridgeWindow>>(&listing))
            count = windows->isEmpty() ? 0 : windows->first().tabs.size();
        return count;
    };
    EXPECT_EQ(tabsOf(later.result()), 1);
    EXPECT_EQ(tabsOf(earlier.result()), 2);
}

TEST_F(BridgeHostTest, BadRequestsAreRefusedAndTheHostCarriesOn)
{
    auto browser = startHost();
    const QByteArray huge(4, '\xff');
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"unknown type", *BridgeFrame::encode({{"type", "eval"}, {"code", "x"}}, 1024)},
        {"window id not a number",
         *BridgeFrame::encode({{"type", "focusWindow"}, {"windowId", "1"}}, 1024)},
        {"fractional tab id",
         *BridgeFrame::encode({{"type", "activateTab"}, {"windowId", 1}, {"tabId", 2.5}}, 1024)},
        {"close without a tab id", *BridgeFrame::encode({{"type", "close"}}, 1024)},
        {"a switch that is not true or false",
         *BridgeFrame::encode(
             {{"type", "openTab"}, {"windowId", 1}, {"url", "https://t.test/"}, {"pinned", "yes"}},
             1024)},
        {"oversized frame", huge + QByteArray(16, 'x')},
        {"not JSON", QByteArray("\x03\x00\x00\x00{{{", 7)},
    };
    for (const Case &c : cases) {
        const auto answer = exchange(browser->socketPath(), c.bytes);
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_EQ(answer->value("ok"), QJsonValue(false)) << c.name;
        EXPECT_FALSE(answer->value("error").toString().isEmpty()) << c.name;
    }
    // Nothing reached the browser, and the host still answers.
    const auto ping =
        exchange(browser->socketPath(), *BridgeFrame::encode({{"type", "ping"}}, 1024));
    ASSERT_TRUE(ping.has_value());
    EXPECT_EQ(ping->value("browser").toString(), QStringLiteral("chromium"));
    EXPECT_FALSE(browser->nextRequest(200).has_value());
}

TEST_F(BridgeHostTest, AMalformedBrowserStreamEndsTheHostAndRemovesItsSocket)
{
    auto browser = startHost();
    browser->sendRaw(QByteArray("\x05\x00\x00\x00hello", 9));
    ASSERT_TRUE(browser->process().waitForFinished(10'000));
    EXPECT_FALSE(QFileInfo::exists(browser->socketPath()));
}

TEST_F(BridgeHostTest, ClosingStdinEndsTheHostAndRemovesItsSocket)
{
    auto browser = startHost();
    EXPECT_EQ(browser->closeAndWait(), 0);
    EXPECT_FALSE(QFileInfo::exists(browser->socketPath()));
}

TEST_F(BridgeHostTest, UnansweredRequestsTimeOutAndDeadBrowsersFail)
{
    auto browser = startHost();
    const BrowserBridge impatient(BrowserKind::chromium, std::chrono::milliseconds(300));
    const auto silent = impatient.windows();
    ASSERT_TRUE(std::holds_alternative<BridgeError>(silent));
    EXPECT_EQ(std::get<BridgeError>(silent).kind, BridgeError::Kind::timedOut);

    ASSERT_TRUE(browser->nextRequest().has_value()); // the request nobody answered

    const BrowserBridge bridge(BrowserKind::chromium, std::chrono::seconds(20));
    auto pending = QtConcurrent::run([&] { return bridge.focusWindow(browser->socketPath(), 3); });
    const auto request = browser->nextRequest();
    ASSERT_TRUE(request.has_value());
    ASSERT_EQ(request->value("type").toString(), QStringLiteral("focusWindow"));
    browser->process().kill(); // the browser dies mid-answer
    const auto result = pending.result();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, BridgeError::Kind::connectionLost);
}

TEST_F(BridgeHostTest, StaleSocketsAreRemovedAndNoBridgeMeansNotConnected)
{
    ASSERT_FALSE(BridgeLocation::prepareDirectory().has_value());
    // A socket left by a host that crashed: a dead pid, nobody listening.
    const QString stale = BridgeLocation::socketPath(QStringLiteral("chromium"), 999'999'999);
    ASSERT_TRUE(test::leaveDeadSocket(stale));

    const BrowserBridge bridge(BrowserKind::chromium, std::chrono::seconds(5));
    const auto result = bridge.windows();
    ASSERT_TRUE(std::holds_alternative<BridgeError>(result));
    EXPECT_EQ(std::get<BridgeError>(result).kind, BridgeError::Kind::notConnected);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(bridge.probe().answering.isEmpty());
}

TEST_F(BridgeHostTest, AnotherUsersHostAndClientAreRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run the host as another user";
    // The other user's host listens in a runtime folder of that user's own...
    QTemporaryDir otherRuntime;
    ASSERT_EQ(::chown(QFile::encodeName(otherRuntime.path()).constData(), 65534, 65534), 0);
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment otherEnvironment = QProcessEnvironment::systemEnvironment();
    otherEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
    other.setProcessEnvironment(otherEnvironment);
    other.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                            host(), "--browser", "vivaldi"});
    ASSERT_TRUE(other.waitForStarted());
    const QString otherSocket =
        otherRuntime.path() +
        QStringLiteral("/pelorin/bridge/vivaldi.%1.sock").arg(other.processId());
    for (int i = 0; i < 500 && !QFileInfo::exists(otherSocket); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(otherSocket));
    // ...and its socket turns up in our folder.
    ASSERT_FALSE(BridgeLocation::prepareDirectory().has_value());
    const QString socketPath =
        BridgeLocation::socketPath(QStringLiteral("vivaldi"), other.processId());
    ASSERT_EQ(::rename(QFile::encodeName(otherSocket).constData(),
                       QFile::encodeName(socketPath).constData()),
              0);

    // Our side will not talk to a host of another user...
    const auto connection = UnixSocket::connectTo(socketPath, QDeadlineTimer(10'000));
    ASSERT_TRUE(std::holds_alternative<UnixSocket::ConnectError>(connection));
    EXPECT_EQ(std::get<UnixSocket::ConnectError>(connection), UnixSocket::ConnectError::wrongPeer);
    const auto result = BrowserBridge(BrowserKind::vivaldi, std::chrono::seconds(5)).windows();
    ASSERT_TRUE(std::holds_alternative<BridgeError>(result));
    EXPECT_TRUE(QFileInfo::exists(socketPath)) << "another user's socket is not ours to remove";

    // ...and the host hangs up on us without answering.
    UnixSocket raw(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, native.constData(), native.size());
    ASSERT_EQ(::connect(raw.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    raw.sendAll(*BridgeFrame::encode({{"type", "ping"}}, 1024), QDeadlineTimer(10'000));
    BridgeFrameReader reader(1024);
    const auto answer = raw.receiveFrame(reader, std::chrono::seconds(10));
    ASSERT_TRUE(std::holds_alternative<UnixSocket::ReceiveError>(answer));
    EXPECT_EQ(std::get<UnixSocket::ReceiveError>(answer), UnixSocket::ReceiveError::closed);

    other.closeWriteChannel();
    other.waitForFinished();
}

QByteArray pingFrame()
{
    return *BridgeFrame::encode({{"type", "ping"}}, 1024);
}

bool answersPing(const QString &socketPath)
{
    const auto answer = exchange(socketPath, pingFrame());
    return answer && answer->value("ok") == QJsonValue(true);
}

// A client that sends requests and never reads the answers (a stuck script, `pelorin-ctl tabs`
// suspended mid-answer) must hold up neither the other clients nor the way out.
TEST_F(BridgeHostTest, AClientThatStopsReadingHoldsUpNobody)
{
    struct Case {
        const char *name;
        std::function<void(FakeBrowser &)> end;
    };
    const Case cases[] = {
        {"the browser closes stdin",
         [](FakeBrowser &browser) { browser.process().closeWriteChannel(); }},
        {"SIGTERM", [](FakeBrowser &browser) { browser.process().terminate(); }},
    };
    for (const Case &c : cases) {
        auto browser = startHost();
        auto connection = UnixSocket::connectTo(browser->socketPath(), QDeadlineTimer(10'000));
        ASSERT_TRUE(std::holds_alternative<UnixSocket>(connection)) << c.name;
        const UnixSocket &silent = std::get<UnixSocket>(connection);
        // Far more answers than any socket buffer holds.
        test::floodWithPings(silent, 4 * 1024 * 1024);

        EXPECT_TRUE(answersPing(browser->socketPath())) << c.name;
        // The client that never read is let go instead of being queued for without end.
        EXPECT_EQ(test::drain(silent, 10'000), test::Drained::closed) << c.name;

        c.end(*browser);
        ASSERT_TRUE(browser->process().waitForFinished(10'000)) << c.name;
        EXPECT_EQ(browser->process().exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_FALSE(QFileInfo::exists(browser->socketPath())) << c.name;
    }
}

// A host that is stopped (SIGSTOP, a debugger) accepts nothing: once its backlog is full, a
// blocking connect would wait for ever.
TEST_F(BridgeHostTest, AStoppedHostWithAFullBacklogFailsTheListing)
{
    auto browser = startHost();
    browser->pause(true);
    std::vector<UnixSocket> waiting;
    for (int i = 0; i < NativeHost::listenBacklog + 4; ++i)
        waiting.push_back(test::startConnecting(browser->socketPath()));

    const BrowserBridge bridge(BrowserKind::chromium);
    const auto result = bridge.windows(); // returns with an error, never hangs
    ASSERT_TRUE(std::holds_alternative<BridgeError>(result));
    EXPECT_EQ(std::get<BridgeError>(result).kind, BridgeError::Kind::notConnected);
    const BrowserBridge::Probe probe = bridge.probe();
    EXPECT_TRUE(probe.answering.isEmpty());
    EXPECT_EQ(probe.notAnswering, QStringList{browser->socketPath()});
    EXPECT_TRUE(QFileInfo::exists(browser->socketPath())) << "a live host's socket is not stale";
    browser->pause(false);
}

// Profiles are separate hosts; one that stops answering must not hide the others, nor hold the
// listing for longer than its own deadline.
TEST_F(BridgeHostTest, AProfileThatStopsAnsweringIsLeftOutOfTheListing)
{
    struct Case {
        const char *name;
        bool bothStopped;
    };
    for (const Case c : {Case{"one of two stopped", false}, Case{"both stopped", true}}) {
        auto healthy = startHost();
        auto stopped = startHost();
        stopped->pause(true);
        if (c.bothStopped)
            healthy->pause(true);
        const BrowserBridge bridge(BrowserKind::chromium); // the listing's own deadline
        auto listing = QtConcurrent::run([&] { return bridge.windows(); });
        if (!c.bothStopped)
            answerWindows(*healthy, {window(4, 10, {tab(41, "kept", true)})});
        const auto result = listing.result();
        if (c.bothStopped) {
            ASSERT_TRUE(std::holds_alternative<BridgeError>(result)) << c.name;
            EXPECT_EQ(std::get<BridgeError>(result).kind, BridgeError::Kind::timedOut) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<QList<BridgeWindow>>(result)) << c.name;
            const auto &windows = std::get<QList<BridgeWindow>>(result);
            ASSERT_EQ(windows.size(), 1) << c.name;
            EXPECT_EQ(windows[0].id, 4) << c.name;
            EXPECT_EQ(windows[0].socketPath, healthy->socketPath()) << c.name;
        }
        healthy->pause(false);
        stopped->pause(false);
    }
}

// A frame of `payloadSize` bytes whose JSON holds `id` first or last, padded with a long string.
QByteArray oversizedAnswer(qint64 id, bool idFirst, qsizetype payloadSize)
{
    const QByteArray idField = "\"id\":" + QByteArray::number(id);
    const QByteArray start =
        idFirst ? "{" + idField + ",\"ok\":true,\"pad\":\"" : QByteArray("{\"ok\":true,\"pad\":\"");
    const QByteArray end = idFirst ? QByteArray("\"}") : "\"," + idField + "}";
    const auto length = std::uint32_t(payloadSize);
    QByteArray frame(reinterpret_cast<const char *>(&length), sizeof length);
    frame += start;
    frame += QByteArray(payloadSize - start.size() - end.size(), 'x');
    frame += end;
    return frame;
}

// An answer larger than the host takes (a listing full of huge data: URLs) fails the request it
// answers; the host goes on serving instead of exiting, which would make the extension reconnect.
TEST_F(BridgeHostTest, AnAnswerTooLargeFailsOnlyItsRequest)
{
    auto browser = startHost();
    const BrowserBridge bridge(BrowserKind::chromium, std::chrono::seconds(30));
    for (const bool idFirst : {true, false}) {
        auto listing = QtConcurrent::run([&] { return bridge.windows(); });
        const auto request = browser->nextRequest();
        ASSERT_TRUE(request.has_value());
        browser->sendRaw(oversizedAnswer(qint64(request->value("id").toDouble()), idFirst,
                                         BridgeFrame::maximumAnswer + 1));
        const auto result = listing.result();
        ASSERT_TRUE(std::holds_alternative<BridgeError>(result)) << "id first " << idFirst;
        EXPECT_TRUE(std::get<BridgeError>(result).message.contains(u"too large"))
            << std::get<BridgeError>(result).message.toStdString();

        // The stream is still in step: the next listing goes through.
        auto next = QtConcurrent::run([&] { return bridge.windows(); });
        answerWindows(*browser, {window(8, 1, {tab(81, "small")})});
        const auto answered = next.result();
        ASSERT_TRUE(std::holds_alternative<QList<BridgeWindow>>(answered))
            << "id first " << idFirst;
        EXPECT_EQ(std::get<QList<BridgeWindow>>(answered).size(), 1);
    }
    EXPECT_EQ(browser->process().state(), QProcess::Running);
}

// Out of file descriptors with every client busy, a new client is accepted, told why and closed
// at once, so it learns at once and the host does not spin on a backlog it cannot take; the
// clients it has are still served.
TEST_F(BridgeHostTest, OutOfDescriptorsNewClientsAreTurnedAwayAndOthersServed)
{
    // Fewer descriptors than one process may hold connections, so that they run out first.
    auto browser = std::make_unique<FakeBrowser>(host(), QStringLiteral("chromium"), [] {
        const rlimit low{16, 16};
        ::setrlimit(RLIMIT_NOFILE, &low);
    });
    ASSERT_TRUE(browser->waitForSocket());
    ASSERT_TRUE(browser->nextRequest().has_value()); // hello

    // Each held client waits for a listing, and its ping answered says the host holds it.
    const QByteArray listingThenPing =
        *BridgeFrame::encode({{"type", "windows"}}, 1024) + pingFrame();
    std::vector<UnixSocket> held;
    std::optional<QJsonObject> turnedAway;
    while (!turnedAway && held.size() < NativeHost::connectionsPerPeer) {
        auto connection = UnixSocket::connectTo(browser->socketPath(), QDeadlineTimer(10'000));
        ASSERT_TRUE(std::holds_alternative<UnixSocket>(connection));
        UnixSocket client = std::move(std::get<UnixSocket>(connection));
        client.sendAll(listingThenPing, QDeadlineTimer(10'000));
        BridgeFrameReader reader(BridgeFrame::maximumAnswer);
        const auto answer = client.receiveFrame(reader, std::chrono::seconds(10));
        ASSERT_TRUE(std::holds_alternative<QJsonObject>(answer));
        if (std::get<QJsonObject>(answer).value("ok") == QJsonValue(true))
            held.push_back(std::move(client));
        else
            turnedAway = std::get<QJsonObject>(answer);
    }
    ASSERT_TRUE(turnedAway.has_value()) << "the limit was never reached";
    EXPECT_TRUE(turnedAway->value("error").toString().contains(u"out of connections"))
        << turnedAway->value("error").toString().toStdString();
    ASSERT_FALSE(held.empty());

    // The clients it holds are served, and a freed descriptor takes a new client.
    const auto request = browser->nextRequest();
    ASSERT_TRUE(request.has_value());
    browser->send({{"id", request->value("id")}, {"ok", true}, {"windows", QJsonArray{}}});
    for (const UnixSocket &client : held) {
        BridgeFrameReader reader(BridgeFrame::maximumAnswer);
        const auto answer = client.receiveFrame(reader, std::chrono::seconds(10));
        ASSERT_TRUE(std::holds_alternative<QJsonObject>(answer));
        EXPECT_TRUE(std::get<QJsonObject>(answer).contains("windows"));
    }
    held.pop_back();
    bool servedAgain = false;
    for (int attempt = 0; attempt < 100 && !servedAgain; ++attempt) {
        servedAgain = answersPing(browser->socketPath());
        if (!servedAgain)
            QThread::msleep(10); // the host may not have seen the close yet
    }
    EXPECT_TRUE(servedAgain);
}

} // namespace
} // namespace pelorin
