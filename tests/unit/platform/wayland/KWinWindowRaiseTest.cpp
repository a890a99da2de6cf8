/*
 * Runs the KWin raise against a fake scripting service on a private session bus. A raise writes a
 * script into the runtime folder, has it loaded over D-Bus, runs the object that KWin makes for
 * it, and unloads it by its plugin name; the file must be gone at the end, however the request
 * ends. The fake and the raise have separate connections but share the test's thread, so nothing
 * moves until the event loop runs. Both fake objects write to one KWinLog, from which the tests
 * read the order of calls. A last test checks which raise is made for which compositor.
 */
#include "platform/linux/wayland/KWinWindowRaise.h"

#include "CompositorRaiseResultPrinter.h"
#include "platform/linux/wayland/CompositorWindowRaise.h"
#include "platform/linux/wayland/HyprlandWindowRaise.h"
#include "platform/linux/wayland/SwayWindowRaise.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironment.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace pelorin {
namespace {

// Holds what could end a JSON string, a statement, a comment or a script element, a placeholder of
// QString::arg, and the two Unicode line separators.
const QString hostileTitle = QStringLiteral(
    "\"]; workspace.activeClient = null; //\n</script> \\\" %1 \u2028 \u2029 ' ${x} — é");

// What KWin's scripting service is asked, and what it sees of each script.
struct KWinLog {
    // One entry a call, the method's name and its argument, as in "run /3".
    QStringList calls;
    QByteArray script;              // as KWin read it at loading
    std::optional<uint> scriptMode; // the file's permissions then
    // Kept so that a later run() can tell whether the file is still there.
    QString scriptPath;
};

// The two differ in where the script's object appears: for number 3 it is "/3" in kwin5 and
// "/Scripting/Script3" in kwin6.
enum class Layout { kwin5, kwin6 };

class FakeScript : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Script")
public:
    FakeScript(KWinLog &log, QString path)
        : log_(log)
        , path_(std::move(path))
    {
    }
public slots:
    // Adds " (gone)" when the file has been deleted too early. A test that expects exactly "run
    // /3" thereby also checks that the script outlived its loading.
    void run()
    {
        log_.calls << QStringLiteral("run ") + path_ +
                          (QFileInfo::exists(log_.scriptPath) ? QString()
                                                              : QStringLiteral(" (gone)"));
    }
    void stop() {}

private:
    KWinLog &log_;
    QString path_;
};

// QDBusContext gives the slots access to the call being handled, which loadScript needs to hold
// back its reply.
class FakeScripting : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
public:
    // With loads false the answer is -1 and no script object appears. With answers false the
    // caller gets no reply whatsoever.
    FakeScripting(QDBusConnection bus, KWinLog &log, Layout layout, bool loads = true,
                  bool answers = true)
        : bus_(std::move(bus))
        , log_(log)
        , layout_(layout)
        , loads_(loads)
        , answers_(answers)
    {
    }
public slots:
    int loadScript(const QString &path, const QString &pluginName)
    {
        log_.calls << QStringLiteral("loadScript ") + pluginName;
        if (!answers_) {
            // Tells Qt not to reply when the slot returns, so the 0 below reaches nobody and the
            // caller waits until its own time limit.
            setDelayedReply(true);
            return 0;
        }
        log_.scriptPath = path;
        // Contents and permissions are taken now because the raise deletes the file before a test
        // could look at it.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            log_.script = file.readAll();
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            log_.scriptMode = info.st_mode & 07777;
        if (!loads_)
            return -1;
        const int id = 3;
        const QString objectPath = layout_ == Layout::kwin5
                                       ? QStringLiteral("/%1").arg(id)
                                       : QStringLiteral("/Scripting/Script%1").arg(id);
        // The fake owns the script object, while the bus holds no more than a pointer to it.
        script_ = std::make_unique<FakeScript>(log_, objectPath);
        bus_.registerObject(objectPath, script_.get(), QDBusConnection::ExportAllSlots);
        return id;
    }
    // Logs and agrees without taking the script's object off the bus; a test that serves twice has
    // to do that itself.
    bool unloadScript(const QString &pluginName)
    {
        log_.calls << QStringLiteral("unloadScript ") + pluginName;
        return true;
    }

private:
    QDBusConnection bus_;
    KWinLog &log_;
    Layout layout_;
    bool loads_;
    bool answers_;
    std::unique_ptr<FakeScript> script_;
};

// Gives each test its own bus with one connection for the fake and one for the raise. Without
// serve() the name org.kde.KWin has no owner, which is how a missing KWin is played.
class KWinWindowRaiseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::PrivateSessionBus::isAvailable())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(bus.start()) << bus.errorString().toStdString();
        kwinBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("kwin")));
        ourBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("ours")));
        ASSERT_TRUE(kwinBus->isConnected() && ourBus->isConnected());
    }
    // Also runs after a skipped SetUp, when the pointers are still null. The fake goes first as it
    // holds a copy of its connection, and a connection closes once its name is dropped and no copy
    // is left.
    void TearDown() override
    {
        scripting.reset();
        kwinBus.reset();
        ourBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("kwin"));
        QDBusConnection::disconnectFromBus(QStringLiteral("ours"));
    }

    // The object is registered before the name, so whoever sees the name finds the object ready.
    void serve(Layout layout, bool loads = true, bool answers = true)
    {
        scripting = std::make_unique<FakeScripting>(*kwinBus, log, layout, loads, answers);
        ASSERT_TRUE(kwinBus->registerObject(QStringLiteral("/Scripting"), scripting.get(),
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(kwinBus->registerService(QStringLiteral("org.kde.KWin")));
    }

    // Raises and waits for the end of the request on this thread.
    std::optional<CompositorRaiseResult> raise(KWinWindowRaise &raise, const QString &title)
    {
        // The handler writes to this local, so it is removed again before returning; a late call
        // would otherwise write to a variable that is gone. No value means that the raise refused
        // to start or did not end within ten seconds. The wait runs the event loop, in which the
        // fake's slots are called too.
        std::optional<CompositorRaiseResult> result;
        raise.setFinishedHandler([&](CompositorRaiseResult r) { result = r; });
        if (!raise.raise(ActivatedWindow{std::nullopt, title, 4242}))
            return std::nullopt;
        (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
        raise.setFinishedHandler({});
        return result;
    }

    QStringList scriptsLeft() const
    {
        // Hidden files count as well, so a leftover under a dotted name is not overlooked.
        return QDir(runtime.path())
            .entryList({QStringLiteral("pelorin-kwin-*")}, QDir::Files | QDir::Hidden);
    }

    // Members are destroyed in reverse order: the bus outlasts its connections, and the log
    // outlasts the fake that refers to it.
    test::PrivateSessionBus bus;
    std::unique_ptr<QDBusConnection> kwinBus;
    std::unique_ptr<QDBusConnection> ourBus;
    KWinLog log;
    std::unique_ptr<FakeScripting> scripting;
    QTemporaryDir runtime;
};

TEST_F(KWinWindowRaiseTest, LoadsRunsAndUnloadsAScriptOfTheUsersAlone)
{
    for (const Layout layout : {Layout::kwin5, Layout::kwin6}) {
        // Clears the record of the previous layout, so old calls or an old mode cannot satisfy the
        // checks below.
        log = {};
        serve(layout);
        KWinWindowRaise kwin(*ourBus, runtime.path());
        EXPECT_EQ(raise(kwin, QStringLiteral("Beta")), CompositorRaiseResult::raised);

        // Must hold before the entries are read by index.
        ASSERT_EQ(log.calls.size(), 3) << log.calls.join(u'|').toStdString();
        // Takes what follows the first space: "loadScript pelorin-kwin-x" gives "pelorin-kwin-x".
        // The same name must come back when the script is unloaded.
        const QString plugin = log.calls[0].section(u' ', 1);
        EXPECT_TRUE(plugin.startsWith(QStringLiteral("pelorin-kwin-")));
        EXPECT_EQ(log.calls[1], layout == Layout::kwin5 ? QStringLiteral("run /3")
                                                        : QStringLiteral("run /Scripting/Script3"));
        EXPECT_EQ(log.calls[2], QStringLiteral("unloadScript ") + plugin);
        EXPECT_EQ(log.scriptMode, 0600u);
        EXPECT_EQ(QFileInfo(log.scriptPath).absolutePath(), runtime.path());
        // Proves that the whole script was in the file by the time KWin was told to load it.
        EXPECT_EQ(log.script,
                  KWinWindowRaise::scriptFor({std::nullopt, QStringLiteral("Beta"), 4242}));
        EXPECT_TRUE(scriptsLeft().isEmpty());
        // Frees the name and the paths so that the next pass can register them anew.
        // UnregisterTree takes "/Scripting/Script3" along, but "/3" lies outside that tree and
        // needs its own call.
        kwinBus->unregisterService(QStringLiteral("org.kde.KWin"));
        kwinBus->unregisterObject(QStringLiteral("/Scripting"), QDBusConnection::UnregisterTree);
        kwinBus->unregisterObject(QStringLiteral("/3"));
    }
}

// The title is the web's text, and an application id comes from a file in the browser's
// sandbox: in the script each is one JSON string and nothing more.
TEST_F(KWinWindowRaiseTest, TheTitleAndTheAppIdReachTheScriptAsLiteralsOnly)
{
    const QString hostileAppID = QStringLiteral("a\"]; workspace.activeClient = null; [\"");
    // The script's literal is an array of process number, title and application id, with null for
    // what is not given. The first case thus has null at its end and the second at its start.
    const struct {
        ActivatedWindow window;
        QJsonArray literal;
    } cases[] = {
        {{std::nullopt, hostileTitle, 4242}, {4242, hostileTitle, QJsonValue()}},
        // The application id wins over a process number, which is left out.
        {{std::nullopt, hostileTitle, 4242, hostileAppID},
         {QJsonValue(), hostileTitle, hostileAppID}},
    };
    const QByteArray start = "var wanted = ";
    for (const auto &c : cases) {
        const QByteArray script = KWinWindowRaise::scriptFor(c.window);
        // Cuts the script into the text before the literal, the literal and the text after it. For
        // process 1 with an empty title the literal is [1,"",null]; once that is removed, the rest
        // must equal the outer two parts here, whatever the title was.
        const qsizetype from = script.indexOf(start) + start.size();
        const qsizetype to = script.indexOf(";\n", from);
        const QByteArray literal = script.mid(from, to - from);
        // Text that is not valid JSON parses to an empty array, so broken escaping fails this
        // comparison.
        EXPECT_EQ(QJsonDocument::fromJson(literal).array(), c.literal) << literal.toStdString();
        // Older JavaScript ends a line, and so the string, at these two.
        EXPECT_FALSE(script.contains("\u2028") || script.contains("\u2029"));
        EXPECT_FALSE(literal.contains('\n'));
        // Everything else is the fixed script.
        EXPECT_EQ(script.left(from) + script.mid(to),
                  KWinWindowRaise::scriptFor({std::nullopt, {}, 1})
                      .replace("[1,\"\",null]", QByteArray()));
    }
}

TEST_F(KWinWindowRaiseTest, AScriptKWinDoesNotLoadIsNotRun)
{
    serve(Layout::kwin5, false);
    KWinWindowRaise kwin(*ourBus, runtime.path());
    EXPECT_EQ(raise(kwin, QStringLiteral("Beta")), CompositorRaiseResult::failed);
    // Neither run nor unloadScript may follow, as there is no script to use them on.
    ASSERT_EQ(log.calls.size(), 1);
    EXPECT_TRUE(log.calls[0].startsWith(QStringLiteral("loadScript ")));
    EXPECT_TRUE(scriptsLeft().isEmpty());
}

TEST_F(KWinWindowRaiseTest, AStuckKWinIsGivenUpOnAndTheScriptRemoved)
{
    // The fake receives loadScript but holds back the reply. The raise has to time out within the
    // ten seconds that the fixture's raise() waits, or there would be no result at all.
    serve(Layout::kwin5, true, false);
    KWinWindowRaise kwin(*ourBus, runtime.path());
    EXPECT_EQ(raise(kwin, QStringLiteral("Beta")), CompositorRaiseResult::timedOut);
    EXPECT_TRUE(scriptsLeft().isEmpty());
}

TEST_F(KWinWindowRaiseTest, NoKWinOnTheBus)
{
    // serve() is left out on purpose. A bus without KWin gives the same result as a missing socket
    // does for the other compositors.
    KWinWindowRaise kwin(*ourBus, runtime.path());
    EXPECT_EQ(raise(kwin, QStringLiteral("Beta")), CompositorRaiseResult::noSocket);
    EXPECT_TRUE(scriptsLeft().isEmpty());
    // Nowhere to put the script, or no process to look for: nothing is asked.
    EXPECT_FALSE(KWinWindowRaise(*ourBus, QString()).raise({std::nullopt, "Beta", 4242}));
    EXPECT_FALSE(KWinWindowRaise(*ourBus, runtime.path()).raise({std::nullopt, "Beta", {}}));
}

// Going away with a request on its way leaves no script behind and calls nothing back.
TEST_F(KWinWindowRaiseTest, GoingAwayRemovesTheScriptInFlight)
{
    serve(Layout::kwin5, true, false);
    bool called = false;
    {
        KWinWindowRaise kwin(*ourBus, runtime.path());
        kwin.setFinishedHandler([&](CompositorRaiseResult) { called = true; });
        ASSERT_TRUE(kwin.raise({std::nullopt, QStringLiteral("Beta"), 4242}));
        // Looked at before the event loop runs again, so it shows that raise() itself has written
        // the file.
        EXPECT_EQ(scriptsLeft().size(), 1);
        // Waits until the fake has the call, so that the raise is destroyed with a request truly
        // on its way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !log.calls.isEmpty(); }, 10000));
    }
    // Keeps the event loop running after the raise is gone, so that a late callback would have the
    // time to show itself.
    QTest::qWait(1500);
    EXPECT_FALSE(called);
    EXPECT_TRUE(scriptsLeft().isEmpty());
}

TEST(CompositorWindowRaiseTest, EachCompositorItsOwnWayOrNone)
{
    // KWin's route takes the session bus: one of the test's own.
    test::ScopedEnvironment environment;
    // Nothing listens there, yet the KWin route must still be made below: making it does not
    // depend on a bus that answers.
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    using Compositor = DesktopSession::Compositor;
    QProcessEnvironment session;
    session.insert("SWAYSOCK", "/run/user/1000/sway-ipc.1000.42.sock");
    session.insert("HYPRLAND_INSTANCE_SIGNATURE", "abc_1_2");
    session.insert("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_NE(
        dynamic_cast<SwayWindowRaise *>(makeCompositorWindowRaise(Compositor::sway, session).get()),
        nullptr);
    EXPECT_NE(dynamic_cast<HyprlandWindowRaise *>(
                  makeCompositorWindowRaise(Compositor::hyprland, session).get()),
              nullptr);
    EXPECT_NE(
        dynamic_cast<KWinWindowRaise *>(makeCompositorWindowRaise(Compositor::kwin, session).get()),
        nullptr);
    EXPECT_EQ(makeCompositorWindowRaise(Compositor::gnomeShell, session), nullptr);
    EXPECT_EQ(makeCompositorWindowRaise(Compositor::unknown, session), nullptr);

    // Without the session saying where the compositor listens there is no route.
    const QProcessEnvironment empty;
    // KWin gets no route here either, although the process still has its bus address set.
    for (const Compositor compositor : {Compositor::sway, Compositor::hyprland, Compositor::kwin})
        EXPECT_EQ(makeCompositorWindowRaise(compositor, empty), nullptr);
    // Replaces the good path; one that is not absolute counts as no path.
    session.insert("SWAYSOCK", "relative.sock");
    EXPECT_EQ(makeCompositorWindowRaise(Compositor::sway, session), nullptr);
}

} // namespace
} // namespace pelorin

#include "KWinWindowRaiseTest.moc"
