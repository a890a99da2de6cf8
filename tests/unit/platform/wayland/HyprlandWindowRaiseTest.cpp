/*
 * Drives the Hyprland raise against a fake compositor socket served within the test process. A
 * raise asks "j/clients" on one connection, picks a window by process and title, and sends the
 * focus command with the window's address on a second one. The fake answers from a script fixed
 * before its socket starts, and records the requests under a mutex because they arrive on the
 * socket's thread. Tests compare these requests as well as the result, so a stray command shows
 * even where the result is right.
 */
#include "platform/linux/wayland/HyprlandWindowRaise.h"

#include "CompositorRaiseResultPrinter.h"
#include "FakeCompositorSocket.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using test::FakeCompositorSocket;

constexpr qint64 browser = 4242;
const QString hostileTitle =
    QStringLiteral("x\ndispatch exec rm -rf ~; address:0xdead /dispatch \"'$(y)' .* \\");

// The address is taken as text and not as a number, so that a test can put a malformed one into
// the list.
QJsonObject client(const QString &address, qint64 pid, const QString &title, bool mapped = true)
{
    return {{"address", address},
            {"mapped", mapped},
            {"hidden", false},
            {"pid", pid},
            {"title", title},
            {"class", "browser"},
            {"workspace", QJsonObject{{"id", 1}}}};
}

// The third client is a decoy: its title is exactly "Beta" but its process is 99, so a search by
// title alone would find it beside the browser's own window.
QJsonArray browserClients(const QString &secondTitle = QStringLiteral("Beta — Browser"))
{
    return {client("0x55d0c0ffee10", browser, QStringLiteral("Alpha — Browser")),
            client("0x55d0c0ffee20", browser, secondTitle),
            client("0x55d0c0ffee30", 99, QStringLiteral("Beta"))};
}

// Hyprland's side: one request a connection, answered, then the connection closes.
struct HyprlandScript {
    QByteArray clients = QJsonDocument(browserClients()).toJson();
    bool stalls = false;
    // Left empty it is not valid, and the list is then sent at once.
    std::shared_future<void> release{}; // the list waits for it
    // Any other text, such as "Invalid dispatcher", has to make the raise fail.
    QByteArray dispatchReply = "ok";
};

class FakeHyprland {
public:
    // The script is in place before the socket exists, as a connection may be served as soon as
    // the socket listens.
    explicit FakeHyprland(HyprlandScript script)
        : script_(std::move(script))
        , socket_([this](const FakeCompositorSocket::Connection &c) { serve(c); })
    {
    }

    QStringList paths() const { return {socket_.path()}; }
    // Returns a copy made under the lock, since the socket's thread may append while the test
    // compares.
    std::vector<QByteArray> requests() const
    {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Notes the request before answering it, so a client that has its answer can count on finding
    // the request in requests(). The lock is released before the reply, which may wait or stall.
    void serve(const FakeCompositorSocket::Connection &connection)
    {
        QByteArray request;
        if (!connection.read(request))
            return;
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        if (request == "j/clients") {
            if (script_.stalls)
                return connection.stall();
            // The limit lets the thread go on even if a test ends early and never releases it.
            if (script_.release.valid())
                script_.release.wait_for(10s);
            connection.write(script_.clients);
        } else {
            connection.write(script_.dispatchReply);
        }
    }

    HyprlandScript script_;
    mutable std::mutex mutex_;
    std::vector<QByteArray> requests_;
    FakeCompositorSocket socket_; // last: its thread serves the members above
};

ActivatedWindow tab(const QString &title, qint64 pid = browser)
{
    return ActivatedWindow{std::nullopt, title, pid};
}

// Blocks until the request has ended, by its result or by the five seconds, so the requests can be
// read right after it.
CompositorRaiseResult raiseNow(const FakeHyprland &hyprland, const ActivatedWindow &window)
{
    return HyprlandWindowRaise::raiseNow(hyprland.paths(), window, QDeadlineTimer(5s));
}

TEST(HyprlandWindowRaiseTest, FocusesTheWindowByItsAddressAlone)
{
    // The window's title is the tab's title plus the browser's suffix, as real browsers show it.
    // The match has to work on the hostile text, which must then appear nowhere in the four
    // requests.
    FakeHyprland hyprland(
        {.clients =
             QJsonDocument(browserClients(hostileTitle + QStringLiteral(" — Browser"))).toJson()});
    EXPECT_EQ(raiseNow(hyprland, tab(hostileTitle)), CompositorRaiseResult::raised);
    EXPECT_EQ(raiseNow(hyprland, tab(QStringLiteral("Alpha"))), CompositorRaiseResult::raised);
    EXPECT_EQ(
        hyprland.requests(),
        (std::vector<QByteArray>{"j/clients", "dispatch focuswindow address:0x55d0c0ffee20",
                                 "j/clients", "dispatch focuswindow address:0x55d0c0ffee10"}));
}

// Only an address that is a number reaches the command; any other text makes no window.
TEST(HyprlandWindowRaiseTest, AddressesThatAreNotNumbersAreNoWindows)
{
    // These fail in different ways: text after the number, no prefix, no digits, a digit that is
    // not hexadecimal. "0x12345678901234567" has 17 digits, one more than 64 bits hold, and "0x0"
    // is a number but still names no window.
    const QStringList badAddresses = {
        "0x55d0 dispatch exec x", "55d0c0ffee20", "0x", "0xg1", "0x1;",
        "0x12345678901234567",    "0x0",          ""};
    for (const QString &address : badAddresses) {
        // A new fake for each address keeps the recorded requests to this one alone.
        FakeHyprland hyprland(
            {.clients =
                 QJsonDocument(QJsonArray{client(address, browser, "Beta — Browser")}).toJson()});
        EXPECT_EQ(raiseNow(hyprland, tab(QStringLiteral("Beta"))), CompositorRaiseResult::noWindow)
            << address.toStdString();
        // The list was asked for and no dispatch followed, so the result comes from the refused
        // address and not from a failed connection.
        EXPECT_EQ(hyprland.requests(), std::vector<QByteArray>{"j/clients"});
    }
    // Upper and lower case digits give the same number, 0xabcdef. The second client has a good
    // address but is not mapped, so it is left out.
    EXPECT_EQ(HyprlandWindowRaise::windowsOf(QJsonDocument(QJsonArray{
                                                               client("0xABCdef", browser, "A"),
                                                               client("0x1", browser, "B", false),
                                                           })
                                                 .toJson()),
              (std::vector<CompositorWindow>{
                  {0xabcdef, browser, QStringLiteral("A"), {QStringLiteral("browser")}}}));
}

TEST(HyprlandWindowRaiseTest, AnUnexpectedAnswerEndsTheRequest)
{
    // An answer that cannot be read is a failure, not an empty list, and it must not lead to a
    // dispatch.
    FakeHyprland notJson({.clients = "unknown request"});
    EXPECT_EQ(raiseNow(notJson, tab(QStringLiteral("Beta"))), CompositorRaiseResult::failed);
    EXPECT_EQ(notJson.requests(), std::vector<QByteArray>{"j/clients"});

    // Here the window is found and the command sent; the reply to the command decides.
    FakeHyprland refuses({.dispatchReply = "Invalid dispatcher"});
    EXPECT_EQ(raiseNow(refuses, tab(QStringLiteral("Beta"))), CompositorRaiseResult::failed);

    // The list is good but has no "Gamma", which must be told apart from the failures above.
    FakeHyprland noWindow({});
    EXPECT_EQ(raiseNow(noWindow, tab(QStringLiteral("Gamma"))), CompositorRaiseResult::noWindow);
    EXPECT_EQ(noWindow.requests(), std::vector<QByteArray>{"j/clients"});
}

TEST(HyprlandWindowRaiseTest, RaiseDoesNotWaitForHyprland)
{
    std::promise<void> release;
    FakeHyprland hyprland({.release = release.get_future().share()});
    // Declared before the raise so that it outlives it, because the handler refers to it.
    std::promise<CompositorRaiseResult> finished;
    HyprlandWindowRaise raise(hyprland.paths());
    raise.setFinishedHandler([&](CompositorRaiseResult result) { finished.set_value(result); });

    // Had the call waited for Hyprland, which answers only once released, it would have given up.
    EXPECT_TRUE(raise.raise(tab(QStringLiteral("Beta"))));
    release.set_value();
    // The promise keeps its value, so it does not matter if the handler ran before this line.
    std::future<CompositorRaiseResult> result = finished.get_future();
    // Stops here if nothing came, because get() would otherwise block without limit.
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), CompositorRaiseResult::raised);
    EXPECT_EQ(hyprland.requests().back(), "dispatch focuswindow address:0x55d0c0ffee20");
}

TEST(HyprlandWindowRaiseTest, AStuckHyprlandIsGivenUpOnByTheDeadline)
{
    // The list request is accepted and left unanswered, so the raise has to end by its own
    // deadline. That deadline must lie within the ten seconds waited below.
    FakeHyprland hyprland({.stalls = true});
    std::promise<CompositorRaiseResult> finished;
    HyprlandWindowRaise raise(hyprland.paths());
    raise.setFinishedHandler([&](CompositorRaiseResult result) { finished.set_value(result); });
    EXPECT_TRUE(raise.raise(tab(QStringLiteral("Beta"))));
    std::future<CompositorRaiseResult> result = finished.get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), CompositorRaiseResult::timedOut);
}

TEST(HyprlandWindowRaiseTest, TheSocketIsFoundWhereTheSessionSaysIt)
{
    QProcessEnvironment environment;
    environment.insert("XDG_RUNTIME_DIR", "/run/user/1000");
    environment.insert("HYPRLAND_INSTANCE_SIGNATURE", "c1a5c1c7bd_1707328815_1349843089");
    // The order counts: the runtime folder comes before /tmp, and the first existing path is the
    // one used.
    EXPECT_EQ(HyprlandWindowRaise::socketPathsFor(environment),
              (QStringList{"/run/user/1000/hypr/c1a5c1c7bd_1707328815_1349843089/.socket.sock",
                           "/tmp/hypr/c1a5c1c7bd_1707328815_1349843089/.socket.sock"}));
    // A signature that would lead out of Hyprland's folder names no socket.
    for (const char *signature : {"", "../../x", "a/b", ".", "..", "a b"}) {
        // Replaces the good signature while the runtime folder stays set, so the signature alone
        // decides that the list is empty.
        environment.insert("HYPRLAND_INSTANCE_SIGNATURE", signature);
        EXPECT_TRUE(HyprlandWindowRaise::socketPathsFor(environment).isEmpty()) << signature;
    }

    // The first path that exists is asked; a later one serves an older Hyprland.
    FakeHyprland hyprland({});
    EXPECT_EQ(HyprlandWindowRaise::raiseNow(
                  {hyprland.paths().first() + ".gone", hyprland.paths().first()},
                  tab(QStringLiteral("Beta")), QDeadlineTimer(5s)),
              CompositorRaiseResult::raised);
    // With no path that exists the result is noSocket, which keeps "no Hyprland here" apart from a
    // Hyprland that fails to answer.
    EXPECT_EQ(HyprlandWindowRaise::raiseNow({"/nonexistent/.socket.sock"},
                                            tab(QStringLiteral("Beta")), QDeadlineTimer(5s)),
              CompositorRaiseResult::noSocket);
}

} // namespace
} // namespace pelorin
