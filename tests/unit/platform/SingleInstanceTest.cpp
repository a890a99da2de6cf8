#include "platform/linux/process/SingleInstance.h"
#include "platform/linux/bridge/UnixSocket.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pelorin {
namespace {

using Command = SingleInstance::Command;

// A later copy is another process and waits for the running copy's answer: here it sends from a
// thread of its own while this thread's event loop lets the running copy answer.
bool sendFromElsewhere(SingleInstance &later, Command command, const QString &token = {})
{
    std::atomic<int> sent = -1;
    std::thread sender([&] { sent = later.send(command, token) ? 1 : 0; });
    (void)QTest::qWaitFor([&] { return sent.load() >= 0; }, 10'000);
    sender.join();
    return sent.load() == 1;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QString folder() const { return runtime.path() + QStringLiteral("/pelorin"); }
    QTemporaryDir runtime;
};

TEST_F(SingleInstanceTest, ALaterCopyFindsTheFirstAndHandsItACommand)
{
    SingleInstance first(folder());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::claimed) << first.lastError().toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    QSignalSpy received(&first, &SingleInstance::commandReceived);

    // The later copy runs in another process, as it would.
    const pid_t child = ::fork();
    if (child == 0) {
        SingleInstance later(folder());
        const bool ok = later.claim() == SingleInstance::Claim::runningElsewhere &&
                        later.runningPid() == qint64(::getppid()) && later.send(Command::toggle);
        ::_exit(ok ? 0 : 1);
    }
    ASSERT_TRUE(received.wait(5'000));
    EXPECT_EQ(received.first().first().value<Command>(), Command::toggle);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A desktop's launcher gives the copy it starts leave to take the focus; the copy hands that
// token to the running one, whose window takes the focus with it. Anything but a plain token is
// not passed on.
TEST_F(SingleInstanceTest, TheActivationTokenGoesWithTheCommand)
{
    SingleInstance first(folder());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::claimed);
    QSignalSpy received(&first, &SingleInstance::commandReceived);
    SingleInstance later(folder());
    ASSERT_EQ(later.claim(), SingleInstance::Claim::runningElsewhere);

    const struct {
        QString sent;
        QString arrives;
    } tokens[] = {
        {QStringLiteral("kwin-3f2a_TIME1234"), QStringLiteral("kwin-3f2a_TIME1234")},
        // Some desktops' tokens are long: a host name, the program, a time.
        {QString(500, u'x'), QString(500, u'x')},
        {QString(), QString()},
        {QStringLiteral("two words"), QString()},
        {QStringLiteral("line\nsettings"), QString()},
        {QString(600, u'x'), QString()},
    };
    for (const auto &token : tokens) {
        received.clear();
        ASSERT_TRUE(sendFromElsewhere(later, Command::toggle, token.sent));
        ASSERT_TRUE(!received.isEmpty() || received.wait(5'000));
        ASSERT_EQ(received.size(), 1) << token.sent.toStdString();
        EXPECT_EQ(received.first().at(0).value<Command>(), Command::toggle);
        EXPECT_EQ(received.first().at(1).toString(), token.arrives) << token.sent.toStdString();
    }

    // A token that does not look like one is refused with its command.
    QLocalSocket socket;
    socket.connectToServer(folder() + QStringLiteral("/instance.sock"));
    ASSERT_TRUE(socket.waitForConnected(2'000));
    socket.write("show a b\n");
    socket.waitForBytesWritten(1'000);
    QTest::qWait(100);
    EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, ACrashedCopysLockIsTakenOver)
{
    QDir().mkpath(folder());
    ::chmod(QFile::encodeName(folder()).constData(), 0700);
    // A lock written by a process that is gone, and its socket left behind.
    const pid_t child = ::fork();
    if (child == 0) {
        SingleInstance crashed(folder());
        crashed.claim();
        ::_exit(0); // no destructors: the lock file stays
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(QFile::exists(folder() + QStringLiteral("/instance.lock")));

    SingleInstance next(folder());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::claimed) << next.lastError().toStdString();
    QSignalSpy received(&next, &SingleInstance::commandReceived);
    QLocalSocket socket;
    socket.connectToServer(folder() + QStringLiteral("/instance.sock"));
    ASSERT_TRUE(socket.waitForConnected(2'000));
    socket.write("settings\n");
    ASSERT_TRUE(received.wait(5'000));
    EXPECT_EQ(received.first().first().value<Command>(), Command::settings);
}

TEST_F(SingleInstanceTest, BadPeersAndFoldersAreRefused)
{
    SingleInstance first(folder());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::claimed);
    QSignalSpy received(&first, &SingleInstance::commandReceived);

    // Unknown commands and endless lines are dropped without a command.
    for (const QByteArray &bytes : {QByteArray("quit\n"), QByteArray(4096, 'x')}) {
        QLocalSocket socket;
        socket.connectToServer(folder() + QStringLiteral("/instance.sock"));
        ASSERT_TRUE(socket.waitForConnected(2'000));
        socket.write(bytes);
        socket.waitForBytesWritten(1'000);
        QTest::qWait(100);
    }
    EXPECT_EQ(received.size(), 0);

    // Another user's connection is refused (needs root to become another user).
    if (::getuid() == 0) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setuid(65534) != 0)
                ::_exit(2);
            SingleInstance stranger(folder());
            ::_exit(stranger.send(Command::show) ? 0 : 1);
        }
        QTest::qWait(300);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(received.size(), 0);
    }

    // A link in place of the folder is not followed.
    QTemporaryDir elsewhere;
    const QString link = runtime.path() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));
    SingleInstance viaLink(link);
    EXPECT_EQ(viaLink.claim(), SingleInstance::Claim::failed);
    EXPECT_FALSE(QFile::exists(elsewhere.path() + QStringLiteral("/instance.lock")));
}

// A cleaner of the temporary folder takes the socket, or the whole folder with the lock: the
// running copy makes them again, and a later copy still finds it instead of starting as a second.
TEST_F(SingleInstanceTest, ARemovedSocketOrFolderIsMadeAgain)
{
    SingleInstance first(folder());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::claimed);
    QSignalSpy received(&first, &SingleInstance::commandReceived);
    const QString socket = folder() + QStringLiteral("/instance.sock");
    const struct {
        const char *name;
        std::function<void()> remove;
    } cases[] = {
        {"socket", [&] { QFile::remove(socket); }},
        {"folder", [&] { QDir(folder()).removeRecursively(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        c.remove();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 5'000));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        SingleInstance later(folder());
        ASSERT_EQ(later.claim(), SingleInstance::Claim::runningElsewhere);
        EXPECT_TRUE(sendFromElsewhere(later, Command::show)) << later.lastError().toStdString();
        ASSERT_EQ(received.size(), 1);
    }
}

// What a later copy makes of the running copy's end of the line: an answer, a hang-up after the
// command (a running copy of an older version, which answers nothing), or nothing at all (a
// stopped copy, whose socket still queues the connection).
TEST_F(SingleInstanceTest, ALaterCopyTellsWhetherItsCommandWasTaken)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const struct {
        const char *name;
        std::function<void(int connection)> peer;
        bool taken;
        const char *reason;
    } cases[] = {
        {"an older copy hangs up after reading", [](int) {}, true, ""},
        {"a stopped copy never reads", nullptr, false, "did not answer"},
        {"a copy too busy to take it",
         [](int connection) { ::send(connection, "busy\n", 5, MSG_NOSIGNAL); }, false, "busy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder() + QStringLiteral("/instance.sock");
        QFile::remove(path);
        const int listener = UnixSocket::listenOn(path, 8);
        ASSERT_GE(listener, 0);
        std::atomic<bool> done = false;
        std::thread peer([&] {
            while (!done && c.peer) {
                UnixSocket connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
                if (!connection.isValid()) {
                    UnixSocket::waitFor(listener, POLLIN, QDeadlineTimer(50));
                    continue;
                }
                char line[64];
                UnixSocket::waitFor(connection.fd(), POLLIN, QDeadlineTimer(1'000));
                (void)::recv(connection.fd(), line, sizeof line, 0);
                c.peer(connection.fd());
            }
        });
        SingleInstance later(folder());
        EXPECT_EQ(later.send(Command::toggle), c.taken);
        EXPECT_TRUE(later.lastError().contains(QString::fromLatin1(c.reason)))
            << later.lastError().toStdString();
        done = true;
        peer.join();
        ::close(listener);
    }
}

TEST(SingleInstanceCommands, NamesRoundTrip)
{
    for (const Command command :
         {Command::activate, Command::toggle, Command::show, Command::settings})
        EXPECT_EQ(SingleInstance::commandFromName(SingleInstance::commandName(command)), command);
    EXPECT_FALSE(SingleInstance::commandFromName(u"quit"));
}

} // namespace
} // namespace pelorin
