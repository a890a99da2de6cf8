// The native host under clients that misbehave: stalled, flooding, never reading. Each case runs
// the real pelorin-bridge, plays its browser, and is the client itself.

#include "bridge/NativeHost.h"
#include "integration/BridgeHostFixture.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/UnixSocket.h"
#include "support/BridgedSockets.h"
#include "support/FakeBrowser.h"
#include "support/ProcessMemory.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelorin {
namespace {

using test::FakeBrowser;

QByteArray frameOf(const QJsonObject &request)
{
    return *BridgeFrame::encode(request, BridgeFrame::maximumRequest);
}

QByteArray pingFrame()
{
    return frameOf({{"type", "ping"}});
}

// A connection the host has accepted, that has sent `bytes` and then nothing more.
UnixSocket connectionThatSent(const QString &path, const QByteArray &bytes)
{
    const QDeadlineTimer deadline(10'000);
    for (;;) {
        auto connection = UnixSocket::connectTo(path, deadline);
        if (auto *socket = std::get_if<UnixSocket>(&connection)) {
            EXPECT_TRUE(bytes.isEmpty() || socket->sendAll(bytes, deadline));
            return std::move(*socket);
        }
        // The backlog is full until the host takes the connections before this one.
        if (std::get<UnixSocket::ConnectError>(connection) != UnixSocket::ConnectError::busy ||
            deadline.hasExpired()) {
            ADD_FAILURE() << "cannot connect to " << path.toStdString();
            return UnixSocket();
        }
        QThread::msleep(1);
    }
}

// The host has closed its end (after saying why, perhaps): nothing more is coming.
bool closedByHost(const UnixSocket &socket)
{
    pollfd watched{socket.fd(), POLLIN, 0};
    if (::poll(&watched, 1, 0) <= 0)
        return false;
    return test::drain(socket, 0) == test::Drained::closed;
}

std::optional<QJsonObject> firstAnswer(const UnixSocket &socket, int timeoutMs = 10'000)
{
    BridgeFrameReader reader(BridgeFrame::maximumAnswer);
    const auto answer = socket.receiveFrame(reader, std::chrono::milliseconds(timeoutMs));
    if (const auto *object = std::get_if<QJsonObject>(&answer))
        return *object;
    return std::nullopt;
}

bool answersPing(const QString &path)
{
    const auto answer = test::exchange(path, pingFrame());
    return answer && answer->value("ok") == QJsonValue(true);
}

using test::processMemoryKiB;

// The descriptors a process has open below `limit`; inherited ones above it do not count.
qsizetype descriptorsBelow(qint64 pid, int limit)
{
    const QByteArray path = QByteArrayLiteral("/proc/") + QByteArray::number(pid) + "/fd";
    const std::unique_ptr<DIR, int (*)(DIR *)> folder(::opendir(path.constData()), ::closedir);
    qsizetype count = 0;
    while (const dirent *entry = folder ? ::readdir(folder.get()) : nullptr) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) < limit)
            ++count;
    }
    return count;
}

// What the pipe from a host to its browser holds.
int pipeCapacity(qint64 hostPid)
{
    const QByteArray path = QByteArrayLiteral("/proc/") + QByteArray::number(hostPid) + "/fd/1";
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const int capacity = fd >= 0 ? ::fcntl(fd, F_GETPIPE_SZ) : -1;
    if (fd >= 0)
        ::close(fd);
    return capacity;
}

// Processes of their own, each holding `connections` connections to `path` that have sent two
// bytes of a request and no more. They go with the object, or with the test should it crash.
class StalledProcesses {
public:
    StalledProcesses(const QString &path, int processes, int connections)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), native.size());
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        for (int process = 0; process < processes; ++process) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Only async-signal-safe calls here: the parent has threads. Nor does the child
                // hold the test's output open.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (const int fd : {ready[0], 0, 1, 2})
                    ::close(fd);
                for (int i = 0; i < connections; ++i) {
                    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address),
                                  sizeof address) == 0)
                        (void)::write(fd, "\x10\x00", 2);
                }
                (void)::write(ready[1], "r", 1);
                ::pause();
                ::_exit(0);
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
        ::close(ready[1]);
        char byte;
        for (std::size_t i = 0; i < pids_.size() && ::read(ready[0], &byte, 1) == 1; ++i)
            ++connected_;
        ::close(ready[0]);
    }
    ~StalledProcesses()
    {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    StalledProcesses(const StalledProcesses &) = delete;
    StalledProcesses &operator=(const StalledProcesses &) = delete;

    // Every process has made its connections.
    bool connected() const { return connected_ == qsizetype(pids_.size()) && connected_ > 0; }

private:
    std::vector<pid_t> pids_;
    qsizetype connected_ = 0;
};

// One window of `tabs` tabs whose titles are `titleLength` characters long, their addresses
// a little longer.
QJsonArray listingOf(int tabs, int titleLength)
{
    QJsonArray list;
    const QString title(titleLength, u't');
    for (int i = 0; i < tabs; ++i)
        list.append(test::tab(i + 1, title, i == 0));
    return {test::window(1, 1, list)};
}

// The browser's answer to `request`, listing `windows`.
QJsonObject listingAnswer(const QJsonObject &request, const QJsonArray &windows)
{
    return {{"id", request.value("id")}, {"ok", true}, {"windows", windows}};
}

std::function<void()> descriptorLimit(rlim_t limit)
{
    return [limit] {
        const rlimit low{limit, limit};
        ::setrlimit(RLIMIT_NOFILE, &low);
    };
}

class BridgeHostLimitsTest : public test::BridgeHostFixture {
protected:
    // A host with few descriptors, as a desktop session's limit leaves a program that many
    // clients connect to.
    static std::unique_ptr<FakeBrowser> startHostWithDescriptors(rlim_t limit)
    {
        auto browser = std::make_unique<FakeBrowser>(host(), QStringLiteral("chromium"),
                                                     descriptorLimit(limit));
        EXPECT_TRUE(browser->waitForSocket());
        EXPECT_TRUE(browser->nextRequest().has_value()); // hello
        return browser;
    }
};

// A client that connects and sends part of a request, or nothing, then stops holds a
// descriptor of the host's; the host lets it go once its request is overdue.
TEST_F(BridgeHostLimitsTest, ARequestNotCompleteInTimeIsCutOff)
{
    auto browser = startHost();
    const QByteArray ping = pingFrame();
    struct Case {
        const char *name;
        QByteArray sent;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"two bytes of the length", ping.left(2)},
        {"the length and half the request", ping.left(4 + (ping.size() - 4) / 2)},
    };
    std::vector<UnixSocket> stalled;
    for (const Case &c : cases)
        stalled.push_back(connectionThatSent(browser->socketPath(), c.sent));
    const QDeadlineTimer deadline(10'000);
    for (std::size_t i = 0; i < stalled.size(); ++i) {
        EXPECT_EQ(test::drain(stalled[i], int(std::max<qint64>(0, deadline.remainingTime()))),
                  test::Drained::closed)
            << cases[i].name;
    }
    EXPECT_TRUE(answersPing(browser->socketPath()));
}

// Slow-loris from one process: however many stalled connections it opens, the host keeps only
// its share, letting the oldest go, and goes on serving it and everyone else.
TEST_F(BridgeHostLimitsTest, OneProcessHoldsNoMoreThanItsShareOfConnections)
{
    auto browser = startHostWithDescriptors(64);
    std::vector<UnixSocket> stalled;
    for (int i = 0; i < 100; ++i)
        stalled.push_back(connectionThatSent(browser->socketPath(), QByteArray(2, '\x10')));
    // Taken after every stalled one, so they have all been seen to by the time it is answered.
    EXPECT_TRUE(answersPing(browser->socketPath()));
    const auto open = std::count_if(stalled.begin(), stalled.end(),
                                    [](const UnixSocket &socket) { return !closedByHost(socket); });
    EXPECT_LE(open, NativeHost::connectionsPerPeer);
    EXPECT_FALSE(closedByHost(stalled.back())) << "the newest are kept";
}

// A process whose connections all wait for the browser is busy, not stalled: its next
// connection is turned away with the reason, and those it has are answered.
TEST_F(BridgeHostLimitsTest, ABusyProcessIsTurnedAwayWithTheReason)
{
    auto browser = startHost();
    std::vector<UnixSocket> waiting;
    for (int i = 0; i < NativeHost::connectionsPerPeer; ++i)
        waiting.push_back(
            connectionThatSent(browser->socketPath(), frameOf({{"type", "windows"}})));
    const auto refused = test::exchange(browser->socketPath(), pingFrame());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->value("ok"), QJsonValue(false));
    EXPECT_TRUE(refused->value("error").toString().contains(u"connections"))
        << refused->value("error").toString().toStdString();

    // One listing answers them all.
    const auto request = browser->nextRequest();
    ASSERT_TRUE(request.has_value());
    browser->send(listingAnswer(*request, listingOf(2, 8)));
    for (const UnixSocket &socket : waiting) {
        const auto answer = firstAnswer(socket);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->value("windows").toArray().size(), 1);
    }
}

// Stalled connections from many processes, more than the host has descriptors for: a new
// client still gets in, in place of the oldest stalled one.
TEST_F(BridgeHostLimitsTest, AtTheDescriptorLimitANewClientTakesTheOldestStalledPlace)
{
    constexpr int limit = 64;
    auto browser = startHostWithDescriptors(limit);
    const StalledProcesses stalled(browser->socketPath(), 6, NativeHost::connectionsPerPeer);
    ASSERT_TRUE(stalled.connected());
    // Every descriptor taken, but perhaps the one just given up for the next connection.
    const auto atTheLimit = [&] {
        return descriptorsBelow(browser->hostPid(), limit) >= limit - 1;
    };
    const QDeadlineTimer deadline(5'000);
    while (!atTheLimit() && !deadline.hasExpired())
        QThread::msleep(1);
    ASSERT_TRUE(atTheLimit()) << descriptorsBelow(browser->hostPid(), limit) << " descriptors";

    EXPECT_TRUE(answersPing(browser->socketPath()));
}

// A client that sends thousands of listing requests and never reads: the browser is asked once
// for all of them, so another client's listing comes with the next answer, not thousands later.
TEST_F(BridgeHostLimitsTest, AFloodingClientStallsNobody)
{
    auto browser = startHost();
    auto connection = UnixSocket::connectTo(browser->socketPath(), QDeadlineTimer(10'000));
    ASSERT_TRUE(std::holds_alternative<UnixSocket>(connection));
    const UnixSocket &flooder = std::get<UnixSocket>(connection);
    const QByteArray flood = frameOf({{"type", "windows"}}).repeated(20'000);
    qsizetype sent = 0;
    while (sent < flood.size()) {
        const ssize_t n = ::send(flooder.fd(), flood.constData() + sent, flood.size() - sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EAGAIN)
            ASSERT_TRUE(UnixSocket::waitFor(flooder.fd(), POLLOUT, QDeadlineTimer(10'000)));
        else
            break; // let go already
    }

    const BrowserBridge bridge(BrowserKind::chromium, std::chrono::seconds(30));
    auto listing = QtConcurrent::run([&] { return bridge.windows(); });
    // The browser answers in order, as the extension does, each with a sizeable listing.
    const QJsonArray windows = listingOf(1'000, 100);
    int answered = 0;
    while (!listing.isFinished() && answered < 20) {
        if (const auto request = browser->nextRequest(100)) {
            browser->send(listingAnswer(*request, windows));
            ++answered;
        }
    }
    ASSERT_TRUE(listing.isFinished()) << "still waiting after " << answered << " answers";
    const auto result = listing.result();
    ASSERT_TRUE(std::holds_alternative<QList<BridgeWindow>>(result))
        << std::get<BridgeError>(result).message.toStdString();
    EXPECT_LE(answered, 2);
    EXPECT_EQ(test::drain(flooder, 10'000), test::Drained::closed) << "the flooder is let go";
}

// Requests of a client that has gone are not sent on to the browser.
TEST_F(BridgeHostLimitsTest, AClientsRequestsGoWithIt)
{
    auto browser = startHost();
    // Two requests about as large as a request may be fill the pipe to the browser, which is not
    // reading, so that what comes after them waits in the host. The ping answered says the host
    // has read them.
    const QString url = QStringLiteral("https://example.test/") + QString(60'000, u'x');
    const QByteArray openTab = frameOf({{"type", "openTab"}, {"windowId", 1}, {"url", url}});
    if (pipeCapacity(browser->hostPid()) >= 2 * openTab.size())
        GTEST_SKIP() << "the pipe to the browser holds more than two requests";
    const UnixSocket filler =
        connectionThatSent(browser->socketPath(), openTab + openTab + pingFrame());
    ASSERT_TRUE(firstAnswer(filler).has_value());
    {
        QByteArray requests;
        for (int window = 1; window <= NativeHost::outstandingPerClient; ++window)
            requests += frameOf({{"type", "focusWindow"}, {"windowId", window}});
        const UnixSocket gone = connectionThatSent(browser->socketPath(), requests);
    }
    // Seen to after the client that went, which the host took before it.
    ASSERT_TRUE(answersPing(browser->socketPath()));

    auto marker = QtConcurrent::run([&] {
        return BrowserBridge(BrowserKind::chromium, std::chrono::seconds(30))
            .focusWindow(browser->socketPath(), 99);
    });
    int openTabs = 0;
    QList<int> focused;
    for (;;) {
        const auto request = browser->nextRequest();
        ASSERT_TRUE(request.has_value());
        if (request->value("type") == QJsonValue(QStringLiteral("openTab"))) {
            ++openTabs;
            continue;
        }
        const int window = request->value("windowId").toInt();
        if (window != 99) {
            focused << window;
            continue;
        }
        browser->send({{"id", request->value("id")}, {"ok", true}});
        break;
    }
    EXPECT_FALSE(marker.result().has_value());
    EXPECT_EQ(openTabs, 2);
    EXPECT_EQ(focused, QList<int>()) << "requests of a client that had gone reached the browser";
}

// Clients that ask for a large listing and never read it: the host holds a bounded amount of
// unread answers, and refuses further ones with an error frame.
TEST_F(BridgeHostLimitsTest, UnreadAnswersAreBoundedInTotal)
{
    auto browser = startHost();
    const qint64 startKiB = processMemoryKiB(browser->hostPid(), "VmRSS");
    const QJsonArray windows = listingOf(2'000, 2'000); // 8 MB
    std::vector<UnixSocket> idle;
    for (int i = 0; i < 24; ++i) {
        idle.push_back(connectionThatSent(browser->socketPath(), frameOf({{"type", "windows"}})));
        const auto request = browser->nextRequest();
        ASSERT_TRUE(request.has_value());
        browser->send(listingAnswer(*request, windows));
        // The answer has started to arrive: the next request is a listing of its own.
        ASSERT_TRUE(UnixSocket::waitFor(idle.back().fd(), POLLIN, QDeadlineTimer(10'000)));
    }
    const qint64 peakKiB = processMemoryKiB(browser->hostPid(), "VmHWM");

    int listings = 0;
    int refused = 0;
    for (const UnixSocket &socket : idle) {
        const auto answer = firstAnswer(socket);
        ASSERT_TRUE(answer.has_value());
        if (answer->value("ok") == QJsonValue(true)) {
            ++listings;
        } else {
            ++refused;
            EXPECT_TRUE(answer->value("error").toString().contains(u"unread"))
                << answer->value("error").toString().toStdString();
        }
    }
    EXPECT_GT(listings, 0);
    EXPECT_GT(refused, 0);
    // The bound, and an answer being read, parsed and written meanwhile (some 30 MB): nowhere
    // near the 192 MB of all of them.
    EXPECT_LT(peakKiB - startKiB, (NativeHost::unreadAnswerBytes + 64 * 1024 * 1024) / 1024);
}

// A large answer costs memory while it passes; the host gives it back afterwards.
TEST_F(BridgeHostLimitsTest, MemoryIsGivenBackAfterALargeAnswer)
{
    auto browser = startHost();
    const qint64 startKiB = processMemoryKiB(browser->hostPid(), "VmRSS");
    ASSERT_GT(startKiB, 0);
    auto client = connectionThatSent(browser->socketPath(), frameOf({{"type", "windows"}}));
    const auto request = browser->nextRequest();
    ASSERT_TRUE(request.has_value());
    browser->send(listingAnswer(*request, listingOf(400, 60'000))); // 48 MB
    const auto answer = firstAnswer(client, 30'000);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value("ok"), QJsonValue(true));
    client = UnixSocket();

    const QDeadlineTimer deadline(10'000);
    qint64 nowKiB = processMemoryKiB(browser->hostPid(), "VmRSS");
    while (nowKiB - startKiB > 16 * 1024 && !deadline.hasExpired()) {
        QThread::msleep(20);
        nowKiB = processMemoryKiB(browser->hostPid(), "VmRSS");
    }
    EXPECT_LT(nowKiB - startKiB, 16 * 1024) << "resident: " << nowKiB << " KiB";
    EXPECT_TRUE(answersPing(browser->socketPath()));
}

} // namespace
} // namespace pelorin
