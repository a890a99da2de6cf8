// The real application and its later copies (`pelorin --toggle`, as a desktop shortcut runs it)
// across the one-copy socket: where the runtime folder is made, what a later copy says when it
// reaches nothing, a socket taken away under the running copy, and a local program flooding the
// socket with connections that never say anything.
#include "support/ConnectionFlood.h"
#include "support/CtlProcess.h"
#include "support/FakeBrowser.h"
#include "support/ScopedEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {
namespace {

bool waitUntil(const std::function<bool()> &condition, int milliseconds = 10'000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The application, offscreen, in a home of its own and with the runtime folder the test chose;
// its log (--verbose) is kept to look for what it heard.
class AppInstanceTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // No XDG_RUNTIME_DIR, as in a session started without one (su, cron, some containers):
        // the fallback in the shared temporary folder is the one anyone could interfere with.
        environment.unset("XDG_RUNTIME_DIR");
        environment.set("TMPDIR", QFile::encodeName(shared.path()));
        environment.set("QT_QPA_PLATFORM", "offscreen");
    }

    void TearDown() override
    {
        if (app.processId() > 0)
            ::kill(pid_t(app.processId()), SIGCONT);
        test::stopProcess(app);
    }

    QString runtimeRoot() const
    {
        return shared.path() + QStringLiteral("/pelorin-runtime-%1").arg(::getuid());
    }
    QString socketPath() const { return runtimeRoot() + QStringLiteral("/pelorin/instance.sock"); }

    // Starts the application; `fileLimit` lowers its descriptor limit as a desktop session's is.
    void startApp(rlim_t fileLimit = 0)
    {
        app.setProcessChannelMode(QProcess::MergedChannels);
        if (fileLimit > 0) {
            app.setChildProcessModifier([fileLimit] {
                rlimit limit{};
                ::getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = std::min(fileLimit, limit.rlim_max);
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        app.start(QStringLiteral(PELORIN_APP), {QStringLiteral("--verbose")});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(waitUntil([this] {
            return QFileInfo::exists(socketPath()) || app.state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(app.state(), QProcess::Running) << log().toStdString();
    }

    QString log()
    {
        while (app.waitForReadyRead(0)) {
        }
        output += app.readAll();
        return QString::fromUtf8(output);
    }
    qsizetype togglesHeard() { return log().count(QStringLiteral("heard toggle")); }

    static test::CtlRun toggle()
    {
        return test::runProgram(QStringLiteral(PELORIN_APP), {QStringLiteral("--toggle")}, 20'000);
    }

    void pauseApp(bool paused) { ::kill(pid_t(app.processId()), paused ? SIGSTOP : SIGCONT); }

    test::TemporaryHome home;
    QTemporaryDir shared;
    test::ScopedEnvironment environment;
    QProcess app;
    QByteArray output;
};

// The application made the fallback folder first and the browser's native host came later: the
// host must find a folder it trusts, not one open to other users. A folder an older version left
// readable by others (nobody else could write in it) is made private again.
TEST_F(AppInstanceTest, TheFallbackRuntimeFolderIsPrivateAndTheBridgeUsesIt)
{
    for (const bool leftReadableByOlderVersion : {false, true}) {
        SCOPED_TRACE(leftReadableByOlderVersion ? "left 0755" : "made afresh");
        QDir(runtimeRoot()).removeRecursively();
        if (leftReadableByOlderVersion) {
            ASSERT_TRUE(QDir().mkpath(runtimeRoot() + QStringLiteral("/pelorin")));
            ::chmod(QFile::encodeName(runtimeRoot()).constData(), 0755);
        }
        ASSERT_NO_FATAL_FAILURE(startApp());
        EXPECT_EQ(modeOf(runtimeRoot()), 0700u);
        EXPECT_EQ(modeOf(runtimeRoot() + QStringLiteral("/pelorin")), 0700u);

        test::FakeBrowser host(QStringLiteral(PELORIN_BRIDGE), QStringLiteral("chromium"));
        EXPECT_TRUE(host.waitForSocket()) << "the bridge refused the folder the app made";
        test::stopProcess(app);
        output.clear();
    }
}

// A desktop shortcut runs `pelorin --toggle`; when that reaches no running copy the shortcut's
// failure must show: a reason on stderr and a failing exit status, not a silent success.
TEST_F(AppInstanceTest, AToggleThatReachesNothingSaysWhyAndFails)
{
    ASSERT_NO_FATAL_FAILURE(startApp());
    const struct {
        const char *name;
        bool removeSocket;
        const char *reason;
    } cases[] = {
        {"the running copy is stopped", false, "did not answer"},
        {"the running copy is stopped and its socket is gone", true, "instance.sock"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pauseApp(true);
        if (c.removeSocket) {
            ASSERT_TRUE(QFile::remove(socketPath()));
        }
        const test::CtlRun run = toggle();
        pauseApp(false);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.err.contains("pelorin:")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
        ASSERT_TRUE(waitUntil([this] { return QFileInfo::exists(socketPath()); }));
    }
    // Running again, it takes the next one.
    const test::CtlRun run = toggle();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(waitUntil([this] { return togglesHeard() == 1; })) << log().toStdString();
}

// A cleaner of the temporary folder removes the socket, or the whole fallback folder: the running
// copy makes them again, so that the next toggle reaches it instead of starting a second copy.
TEST_F(AppInstanceTest, ARemovedSocketIsMadeAgain)
{
    ASSERT_NO_FATAL_FAILURE(startApp());
    const struct {
        const char *name;
        std::function<void(AppInstanceTest &)> remove;
    } cases[] = {
        {"socket removed", [](AppInstanceTest &t) { QFile::remove(t.socketPath()); }},
        {"whole folder removed",
         [](AppInstanceTest &t) { QDir(t.runtimeRoot()).removeRecursively(); }},
    };
    qsizetype heard = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.remove(*this);
        ASSERT_TRUE(waitUntil([this] { return QFileInfo::exists(socketPath()); }))
            << log().toStdString();
        EXPECT_EQ(modeOf(runtimeRoot()), 0700u);
        const test::CtlRun run = toggle();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(waitUntil([&] { return togglesHeard() == heard + 1; })) << log().toStdString();
        heard = togglesHeard();
    }
    EXPECT_EQ(log().count(QStringLiteral("launch bundleID=")), 1) << "no second copy started";
}

// 1,500 idle connections would take every descriptor of an application limited to 1,024, as a
// desktop session limits it; the toggles of a real shortcut must still get through, each one.
TEST_F(AppInstanceTest, AFloodOfIdleConnectionsStarvesNoToggle)
{
    const test::RaisedFileLimit files(2'000);
    if (!files.isRaised())
        GTEST_SKIP() << "the flood needs 2,000 descriptors";
    ASSERT_NO_FATAL_FAILURE(startApp(1'024));
    test::IdleConnectionFlood flood(socketPath(), 1'500);
    // Past the application's limit twice over: whatever it holds, it holds under the flood.
    ASSERT_TRUE(waitUntil([&] { return flood.opened() > 2'048; }, 20'000));
    constexpr int toggles = 5;
    for (int i = 0; i < toggles; ++i) {
        const test::CtlRun run = toggle();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    EXPECT_TRUE(waitUntil([&] { return togglesHeard() == toggles; }))
        << togglesHeard() << " of " << toggles << " toggles heard";
    // Held idle, the flood's connections would take the descriptors everything else needs (the
    // browsers' sockets, the files read).
    const qsizetype descriptors =
        QDir(QStringLiteral("/proc/%1/fd").arg(app.processId()))
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
            .size();
    EXPECT_LT(descriptors, 256) << "of 1,024";
}

} // namespace
} // namespace pelorin
