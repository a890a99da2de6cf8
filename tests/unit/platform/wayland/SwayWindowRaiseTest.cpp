/*
 * Checks the sway raise against a scripted sway on a local socket, and the message framing by
 * itself. A raise asks for the window tree, gathers its views, picks one by program and title, and
 * sends a focus command that names the view by its number; the reply to that command decides the
 * result. The fake decodes requests on its socket's thread with the same SwayIpc code, and records
 * commands under a mutex. Tests look at these commands along with the result, because a doubtful
 * answer must end the request with no command sent. The last test forks a listener under another
 * user to check whom the raise is willing to talk to.
 */
#include "platform/linux/wayland/SwayWindowRaise.h"
#include "platform/linux/wayland/SwayIpc.h"

#include "CompositorRaiseResultPrinter.h"
#include "FakeCompositorSocket.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <ostream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using test::FakeCompositorSocket;

// Must differ from 1, 99 and 4343, which stand for other processes in these tests.
constexpr qint64 browser = 4242;
// A title as a web page may choose it, made of what means something to sway's commands and
// criteria, to shells and to regular expressions.
const QString hostileTitle = QStringLiteral("\"] kill; [title=\".*\"] exec rm -rf ~ ; $(x) `y` \\");

// A view has the same type "con" as a split, so the type cannot tell them apart. What sets it
// apart here is its process number, its name and its empty child lists.
QJsonObject view(qint64 id, qint64 pid, const QString &title, const char *type = "con")
{
    return {{"id", id},      {"type", type},          {"pid", pid},
            {"name", title}, {"nodes", QJsonArray{}}, {"floating_nodes", QJsonArray{}}};
}

// Has no process number and a null name, so a search that takes it for a window gives a wrong
// list.
QJsonObject container(qint64 id, const char *type, QJsonArray nodes, QJsonArray floating = {})
{
    return {{"id", id},
            {"type", type},
            {"name", QJsonValue()},
            {"nodes", nodes},
            {"floating_nodes", floating}};
}

// The browser's two windows split side by side, another program floating above them.
QJsonObject browserTree(const QString &secondTitle = QStringLiteral("Beta — Browser"))
{
    // The tree is root 1, output 2, workspace 4 and split 5, which holds views 7 and 8. The views
    // thus lie four levels down, and a search that stops at the workspace misses them.
    const QJsonObject split = container(
        5, "con",
        {view(7, browser, QStringLiteral("Alpha — Browser")), view(8, browser, secondTitle)});
    // View 9 is the decoy: its title is exactly "Beta", but it belongs to process 99. It hangs in
    // the workspace's floating list, which has to be searched as well.
    const QJsonObject workspace =
        container(4, "workspace", {split}, {view(9, 99, QStringLiteral("Beta"), "floating_con")});
    return container(1, "root", {container(2, "output", {workspace})});
}

// sway's side of the socket, as the test scripts it.
struct SwayScript {
    QJsonObject tree = browserTree();
    // Sent instead of the tree's reply, then the connection closes.
    std::optional<QByteArray> treeReply{};
    bool stalls = false;                // never answers
    std::shared_future<void> release{}; // the tree waits for it
    // sway answers with an array that has one result for each command it was sent.
    QJsonArray commandResult = {QJsonObject{{"success", true}}};
};

class FakeSway {
public:
    explicit FakeSway(SwayScript script)
        : script_(std::move(script))
        , socket_([this](const FakeCompositorSocket::Connection &c) { serve(c); })
    {
    }

    QString path() const { return socket_.path(); }
    // Copies under the lock, since the socket's thread may still be adding commands.
    std::vector<QByteArray> commands() const
    {
        const std::lock_guard lock(mutex_);
        return commands_;
    }

private:
    // Answers messages on one connection until the client leaves, sends something malformed, or
    // the script ends it. The buffer starts empty, which decodes as incomplete, so the first round
    // goes straight to reading.
    void serve(const FakeCompositorSocket::Connection &connection)
    {
        QByteArray received;
        for (;;) {
            const SwayIpc::Decoded decoded = SwayIpc::decode(received);
            if (decoded.status == SwayIpc::Decoded::Status::malformed)
                return;
            if (decoded.status == SwayIpc::Decoded::Status::incomplete) {
                // What has come so far is kept, as it is the start of the message still being
                // received.
                if (!connection.read(received))
                    return;
                continue;
            }
            // Removes this one message; bytes of a following one stay for the next round.
            received.remove(0, decoded.size);
            if (decoded.message.type == quint32(SwayIpc::Type::getTree)) {
                if (script_.stalls)
                    return connection.stall();
                if (script_.release.valid())
                    script_.release.wait_for(10s);
                // These bytes go out as they are, without framing, so a test can send a broken
                // header or half a message.
                if (script_.treeReply)
                    return connection.write(*script_.treeReply);
                connection.write(
                    SwayIpc::encode(decoded.message.type, QJsonDocument(script_.tree).toJson()));
            } else {
                {
                    // Recorded before the reply, so a client that has its result can rely on the
                    // command being listed. The inner block frees the lock before writing.
                    const std::lock_guard lock(mutex_);
                    commands_.push_back(decoded.message.payload);
                }
                // The reply repeats the request's type, which the client checks.
                connection.write(SwayIpc::encode(decoded.message.type,
                                                 QJsonDocument(script_.commandResult).toJson()));
            }
        }
    }

    SwayScript script_;
    mutable std::mutex mutex_;
    std::vector<QByteArray> commands_;
    FakeCompositorSocket socket_; // last: its thread serves the members above
};

ActivatedWindow tab(const QString &title, qint64 pid = browser)
{
    return ActivatedWindow{std::nullopt, title, pid};
}

// Returns when the request has ended, so the commands can be compared right afterwards.
CompositorRaiseResult raiseNow(const FakeSway &sway, const ActivatedWindow &window)
{
    return SwayWindowRaise::raiseNow(sway.path(), window, QDeadlineTimer(5s));
}

TEST(SwayIpcTest, FramesAMessageAsI3Does)
{
    const QByteArray frame = SwayIpc::encode(0, "[con_id=7] focus");
    QByteArray expected("i3-ipc");
    // Length and type follow the magic as two 32-bit numbers in the machine's own byte order. The
    // payload here has 16 bytes and the type is 0. Magic and header make 14 bytes, the size of a
    // message without payload.
    const quint32 header[2] = {16, 0};
    expected.append(reinterpret_cast<const char *>(header), sizeof header);
    expected.append("[con_id=7] focus");
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(SwayIpc::encode(4, {}).size(), 14);

    // Every prefix is incomplete; the whole frame is one message, whatever follows it.
    for (qsizetype size = 0; size < frame.size(); ++size)
        EXPECT_EQ(SwayIpc::decode(QByteArrayView(frame).first(size)).status,
                  SwayIpc::Decoded::Status::incomplete)
            << size;
    // A second message follows the first. The reported size must be 30, which is 14 and 16, so
    // that the caller removes the first and keeps the second.
    const SwayIpc::Decoded decoded = SwayIpc::decode(frame + SwayIpc::encode(4, "{}"));
    ASSERT_EQ(decoded.status, SwayIpc::Decoded::Status::complete);
    EXPECT_EQ(decoded.size, frame.size());
    EXPECT_EQ(decoded.message, (SwayIpc::Message{0, "[con_id=7] focus"}));
}

TEST(SwayIpcTest, AStreamOutOfStepIsMalformed)
{
    // A wrong magic shows from its first wrong byte on.
    EXPECT_EQ(SwayIpc::decode("i3-x").status, SwayIpc::Decoded::Status::malformed);
    // Plain JSON without a header is refused at its first byte instead of being waited on.
    EXPECT_EQ(SwayIpc::decode("{\"success\":true}").status, SwayIpc::Decoded::Status::malformed);
    QByteArray huge("i3-ipc");
    // The length is one above the limit and no payload follows. It has to be refused from the
    // header alone; if it counted as incomplete, the reader would go on collecting bytes.
    const quint32 header[2] = {SwayIpc::longestPayload + 1, 4};
    huge.append(reinterpret_cast<const char *>(header), sizeof header);
    EXPECT_EQ(SwayIpc::decode(huge).status, SwayIpc::Decoded::Status::malformed);
}

TEST(SwayWindowRaiseTest, FindsTheViewsOfTheWholeTree)
{
    // The order is part of the check: tiled views from left to right, then the floating one.
    // Containers 1, 2, 4 and 5 must not appear.
    const std::vector<CompositorWindow> views = SwayWindowRaise::viewsOf(browserTree());
    EXPECT_EQ(views, (std::vector<CompositorWindow>{{7, browser, QStringLiteral("Alpha — Browser")},
                                                    {8, browser, QStringLiteral("Beta — Browser")},
                                                    {9, 99, QStringLiteral("Beta")}}));
}

// A Wayland view names its program by its app id, an X11 one (through XWayland) by its class.
TEST(SwayWindowRaiseTest, ViewsNameTheirProgram)
{
    QJsonObject wayland = view(7, browser, QStringLiteral("Alpha — Browser"));
    wayland.insert("app_id", "org.example.Browser");
    QJsonObject x11 = view(8, 4343, QStringLiteral("Beta — Browser"));
    // A null app id counts as none, so the class from the window properties takes its place.
    x11.insert("app_id", QJsonValue());
    x11.insert("window_properties",
               QJsonObject{{"class", "Org.example.Browser"}, {"instance", "browser"}});
    // The views hang directly in the workspace and there is no output, so finding them must not
    // depend on a fixed depth.
    const QJsonObject tree = container(1, "root", {container(4, "workspace", {wayland, x11})});
    EXPECT_EQ(
        SwayWindowRaise::viewsOf(tree),
        (std::vector<CompositorWindow>{
            {7,
             browser,
             QStringLiteral("Alpha — Browser"),
             {QStringLiteral("org.example.Browser")}},
            {8, 4343, QStringLiteral("Beta — Browser"), {QStringLiteral("Org.example.Browser")}}}));

    // A browser in a sandbox is found by its application id, whatever its processes.
    FakeSway sway({.tree = tree});
    // No process number is given. Both views match the application id, the second although its
    // class begins with a capital letter, and the title then leaves view 8.
    EXPECT_EQ(raiseNow(sway, {std::nullopt, QStringLiteral("Beta"), std::nullopt,
                              QStringLiteral("org.example.Browser")}),
              CompositorRaiseResult::raised);
    // The title still fits view 8, but no view belongs to this application, so the title alone
    // must not be enough.
    EXPECT_EQ(raiseNow(sway, {std::nullopt, QStringLiteral("Beta"), std::nullopt,
                              QStringLiteral("org.example.Other")}),
              CompositorRaiseResult::noWindow);
    EXPECT_EQ(sway.commands(), std::vector<QByteArray>{"[con_id=8] focus"});
}

TEST(SwayWindowRaiseTest, FocusesTheWindowByItsNumberAlone)
{
    // The second window's title is the hostile text plus the browser's suffix. It has to be
    // matched as plain text, and what is sent holds nothing but the number 8.
    FakeSway sway({.tree = browserTree(hostileTitle + QStringLiteral(" — Browser"))});
    EXPECT_EQ(raiseNow(sway, tab(hostileTitle)), CompositorRaiseResult::raised);
    EXPECT_EQ(raiseNow(sway, tab(QStringLiteral("Alpha"))), CompositorRaiseResult::raised);
    EXPECT_EQ(sway.commands(), (std::vector<QByteArray>{"[con_id=8] focus", "[con_id=7] focus"}));
}

TEST(SwayWindowRaiseTest, NoSingleWindowNoCommand)
{
    FakeSway sway({});
    // Another program's window has the title; the browser's two windows both fit no title.
    EXPECT_EQ(raiseNow(sway, tab(QStringLiteral("Gamma"))), CompositorRaiseResult::noWindow);
    // Process 1 has no window, while "Beta" fits the titles of views 8 and 9; neither may be
    // taken.
    EXPECT_EQ(raiseNow(sway, tab(QStringLiteral("Beta"), 1)), CompositorRaiseResult::noWindow);
    EXPECT_TRUE(sway.commands().empty());
}

struct Misbehaviour {
    const char *name;
    SwayScript script;
    CompositorRaiseResult expected;
    // How many commands must have reached sway: 0 where the tree's reply is already bad, 1 where
    // the command itself is refused.
    std::size_t commands;
};

// Lets GoogleTest print a failing case by its name.
std::ostream &operator<<(std::ostream &out, const Misbehaviour &c)
{
    return out << c.name;
}

class SwayMisbehaviourTest : public ::testing::TestWithParam<Misbehaviour> {};

// Runs once for each case below, with a new fake each time, so the count starts at zero. The
// default tree does hold a matching "Beta", so the failure comes from the scripted misbehaviour
// alone.
TEST_P(SwayMisbehaviourTest, EndsTheRequestWithoutAGuess)
{
    FakeSway sway(GetParam().script);
    EXPECT_EQ(raiseNow(sway, tab(QStringLiteral("Beta"))), GetParam().expected);
    EXPECT_EQ(sway.commands().size(), GetParam().commands);
}

// WrongMagic has a header of full length whose last magic byte is wrong. ReplyOfAnotherType
// carries a good tree under type 0 instead of 4. HangsUpInTheMiddle stops after 40 bytes: the 14
// of the header and 26 of the payload it promised. TreeIsNotJson is framed well around text that
// does not parse. CommandRefused leaves the tree alone, so its command is sent and then turned
// down.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwayMisbehaviourTest,
    ::testing::Values(
        Misbehaviour{"WrongMagic",
                     {.treeReply = QByteArray("i3-ipd") + QByteArray(8, '\0')},
                     CompositorRaiseResult::failed,
                     0},
        Misbehaviour{"ReplyOfAnotherType",
                     {.treeReply = SwayIpc::encode(0, QJsonDocument(browserTree()).toJson())},
                     CompositorRaiseResult::failed,
                     0},
        Misbehaviour{
            "HangsUpInTheMiddle",
            {.treeReply = SwayIpc::encode(4, QJsonDocument(browserTree()).toJson()).first(40)},
            CompositorRaiseResult::failed,
            0},
        Misbehaviour{"TreeIsNotJson",
                     {.treeReply = SwayIpc::encode(4, "[con_id=1]")},
                     CompositorRaiseResult::failed,
                     0},
        Misbehaviour{"CommandRefused",
                     {.commandResult = {QJsonObject{{"success", false}, {"error", "no"}}}},
                     CompositorRaiseResult::failed,
                     1}),
    [](const ::testing::TestParamInfo<Misbehaviour> &info) {
        // GoogleTest takes letters, digits and underscores in these names, so a case's name must
        // have no spaces.
        return std::string(info.param.name);
    });

// The main thread hands the request over and goes on; sway's answer comes when it comes.
TEST(SwayWindowRaiseTest, RaiseDoesNotWaitForSway)
{
    std::promise<void> release;
    FakeSway sway({.release = release.get_future().share()});
    // Has to outlive the raise, whose handler refers to it.
    std::promise<CompositorRaiseResult> finished;
    SwayWindowRaise raise(sway.path());
    raise.setFinishedHandler([&](CompositorRaiseResult result) { finished.set_value(result); });

    // Had the call waited for sway, which answers only once released, it would have given up.
    EXPECT_TRUE(raise.raise(tab(QStringLiteral("Beta"))));
    release.set_value();
    std::future<CompositorRaiseResult> result = finished.get_future();
    // An assertion, because get() on a future that never becomes ready would hang the test.
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), CompositorRaiseResult::raised);
    EXPECT_EQ(sway.commands(), std::vector<QByteArray>{"[con_id=8] focus"});
}

TEST(SwayWindowRaiseTest, AStuckSwayIsGivenUpOnByTheDeadline)
{
    FakeSway sway({.stalls = true});
    // Declared outside the block, so that it is still there while the raise is being destroyed at
    // the block's end.
    std::promise<CompositorRaiseResult> finished;
    {
        SwayWindowRaise raise(sway.path());
        raise.setFinishedHandler([&](CompositorRaiseResult result) { finished.set_value(result); });
        EXPECT_TRUE(raise.raise(tab(QStringLiteral("Beta"))));
        std::future<CompositorRaiseResult> result = finished.get_future();
        // The raise's own deadline must be shorter than these ten seconds.
        ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(result.get(), CompositorRaiseResult::timedOut);

        // Going away with a request on its way still ends: the request by its deadline.
        raise.setFinishedHandler({});
        // The handler was removed first because the promise already has its value, and setting it
        // again would throw. Leaving the block now destroys the raise while this request is still
        // unanswered.
        EXPECT_TRUE(raise.raise(tab(QStringLiteral("Beta"))));
    }
    // The tree never came in either request, so there was no window to send a command for.
    EXPECT_TRUE(sway.commands().empty());
}

TEST(SwayWindowRaiseTest, NothingToAskWithoutAProcessOrASocket)
{
    FakeSway sway({});
    // A window with neither a process number nor an application id cannot be tied to a program.
    // raise() reports this at once by returning false, and no handler is needed.
    EXPECT_FALSE(
        SwayWindowRaise(sway.path()).raise(ActivatedWindow{{}, QStringLiteral("Beta"), {}}));
    EXPECT_FALSE(SwayWindowRaise(QString()).raise(tab(QStringLiteral("Beta"))));
    // raiseNow() has no such early refusal to show here: a path where nothing exists is reported
    // as its result.
    EXPECT_EQ(SwayWindowRaise::raiseNow(sway.path() + QStringLiteral(".gone"),
                                        tab(QStringLiteral("Beta")), QDeadlineTimer(5s)),
              CompositorRaiseResult::noSocket);
}

// A socket at sway's path that another user listens on is not asked anything.
TEST(SwayWindowRaiseTest, RefusesASocketOfAnotherUser)
{
    // Changing to another user below is allowed to root alone.
    if (::getuid() != 0)
        GTEST_SKIP() << "listening as another user needs root";
    QTemporaryDir folder;
    // QTemporaryDir makes a folder for its owner alone; the other user needs write access to
    // create the socket in it.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    const QString path = folder.filePath(QStringLiteral("sway.sock"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Path and address are made before the fork, since the child should not allocate memory.
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), native.size());
    // Through this pipe the child tells that it is listening, so the test does not connect too
    // early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        // System calls alone: the child of a threaded process.
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The group is changed first, because after giving up root the process could no longer do
        // so. Binding comes after both, so the socket is made and listened on by the other user.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener, 4) != 0)
            ::_exit(1);
        // Sent after listen() has succeeded; a child that fails exits without it.
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // Blocks until the child is ready. If the child has exited, the read returns 0 instead of
    // waiting for good, which works because this process closed its own writing end above.
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    // Not an assertion, since the child must still be killed and waited for below.
    EXPECT_TRUE(listening);
    if (listening) {
        // The child just sleeps and accepts nothing, but the kernel completes the connection
        // through the listen queue. The raise must therefore tell the owner from the socket
        // itself, without an answer from it.
        EXPECT_EQ(SwayWindowRaise::raiseNow(path, tab(QStringLiteral("Beta")), QDeadlineTimer(5s)),
                  CompositorRaiseResult::wrongPeer);
    }
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

} // namespace
} // namespace pelorin
