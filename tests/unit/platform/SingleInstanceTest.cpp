#include "platform/linux/process/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelorin {
namespace {

using Command = SingleInstance::Command;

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
        {QString(), QString()},
        {QStringLiteral("two words"), QString()},
        {QStringLiteral("line\nsettings"), QString()},
        {QString(600, u'x'), QString()},
    };
    for (const auto &token : tokens) {
        received.clear();
        ASSERT_TRUE(later.send(Command::toggle, token.sent));
        ASSERT_TRUE(received.wait(5'000));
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

TEST(SingleInstanceCommands, NamesRoundTrip)
{
    for (const Command command :
         {Command::activate, Command::toggle, Command::show, Command::settings})
        EXPECT_EQ(SingleInstance::commandFromName(SingleInstance::commandName(command)), command);
    EXPECT_FALSE(SingleInstance::commandFromName(u"quit"));
}

} // namespace
} // namespace pelorin
