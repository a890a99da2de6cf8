#include "platform/linux/wayland/GnomeShellWindowRaise.h"
#include "support/HeadlessGnomeShell.h"
#include "support/TestWindows.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace pelorin {
namespace {

using test::HeadlessGnomeShell;

// The window that has the keyboard, as the shell tells the tests.
struct Focus {
    qint64 processID = 0;
    QString title;

    // Process id and title must both match. Compared with the optional that focusIn returns, an
    // empty optional equals no Focus, so a failed query reads as "not yet" in the waits.
    friend bool operator==(const Focus &, const Focus &) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Focus;
// it also serves when an optional Focus is printed.
void PrintTo(const Focus &focus, std::ostream *out)
{
    *out << focus.processID << " \"" << focus.title.toStdString() << '"';
}

// Runs the event loop until `condition` holds or the time is up.
bool waitUntil(const std::function<bool()> &condition, int milliseconds = 10'000)
{
    const QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so one that already holds succeeds whatever the
    // limit, and one that turns true during the last sleep still counts. A condition that blocks,
    // as focusIn may for a second, can overrun the limit.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// Waits for the raise's reply without blocking the loop that delivers it.
QDBusPendingReply<bool> answerTo(const QDBusPendingCall &call)
{
    // The outcome of the wait is dropped: after 10 seconds the call is handed back even if
    // unfinished. The conversion to a bool reply also checks the signature, so an answer that does
    // not start with a boolean shows up as an error.
    waitUntil([&] { return call.isFinished(); });
    return call;
}

// A browser's windows: one program, a window per title; with `appID`, named as a sandboxed
// browser's are.
class Windows : public test::TestWindows {
public:
    Windows(const HeadlessGnomeShell &shell, const QStringList &titles, const QString &appID = {})
        : TestWindows(withWayland(shell.clientEnvironment()), titles, appID)
    {
    }

private:
    static QProcessEnvironment withWayland(QProcessEnvironment environment)
    {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        return environment;
    }
};

// The window with the keyboard as the shell tells it; nothing when it does not answer.
std::optional<Focus> focusIn(const HeadlessGnomeShell &shell)
{
    const std::optional<QList<test::ShellWindow>> windows = shell.windows();
    if (!windows)
        return std::nullopt;
    for (const test::ShellWindow &window : *windows) {
        if (window.focused)
            return Focus{window.processID, window.title};
    }
    return Focus{};
}

// Whether the extension's object answers on the shell's own connection, with or without its
// bus name.
bool extensionObjectExported(const QDBusConnection &bus)
{
    const QString shellConnection =
        bus.interface()->serviceOwner(QStringLiteral("org.gnome.Shell")).value();
    QDBusMessage call = QDBusMessage::createMethodCall(
        shellConnection, QLatin1String(GnomeShellWindowRaise::objectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QLatin1String(GnomeShellWindowRaise::interfaceName) << QStringLiteral("Version");
    return !shellConnection.isEmpty() &&
           bus.call(call, QDBus::Block, 1'000).type() == QDBusMessage::ReplyMessage;
}

bool extensionNameOwned(const QDBusConnection &bus)
{
    return bus.interface()->isServiceRegistered(QLatin1String(GnomeShellWindowRaise::serviceName));
}

void setOverview(const QDBusConnection &bus, bool shown)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Set expects a variant as its third argument, hence the QDBusVariant; a plain bool would
    // change the call's signature. The reply is not looked at, so callers wait on overviewShown
    // instead.
    call << QStringLiteral("org.gnome.Shell") << QStringLiteral("OverviewActive")
         << QVariant::fromValue(QDBusVariant(shown));
    bus.call(call, QDBus::Block, 1'000);
}

bool overviewShown(const QDBusConnection &bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.gnome.Shell") << QStringLiteral("OverviewActive");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1'000);
    // An error reply holds no variant, so it ends up as false, the same as a hidden overview. A
    // wait for the overview to go should therefore check something else too, such as the focus.
    return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

bool callShellExtensions(const QDBusConnection &bus, const QString &method, const QString &uuid)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.gnome.Shell.Extensions"), method);
    call << uuid;
    // Tells only that the shell replied without an error, not what the reply says; the tests wait
    // for the effect itself.
    return bus.call(call, QDBus::Block, 5'000).type() == QDBusMessage::ReplyMessage;
}

class GnomeShellWindowRaiseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HeadlessGnomeShell::isAvailable())
            GTEST_SKIP() << "needs gnome-shell and dbus-daemon";
    }

    // Starts the shell, with our extension or without, and the raise on its session bus.
    void startShell(bool withExtension)
    {
        QMap<QString, QString> extensions;
        if (withExtension)
            extensions.insert(QStringLiteral(PELORIN_GNOME_SHELL_EXTENSION_UUID),
                              QStringLiteral(PELORIN_GNOME_SHELL_EXTENSION));
        shell = std::make_unique<HeadlessGnomeShell>(extensions);
        // A failed ASSERT leaves only this helper, which is why the tests call it inside
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(shell->start()) << shell->errorString().toStdString();
        raise = std::make_unique<GnomeShellWindowRaise>(shell->sessionBus());
        // Attached before the event loop runs again, so that the first check's signal is caught by
        // the tests that wait for it.
        checks =
            std::make_unique<QSignalSpy>(raise.get(), &GnomeShellWindowRaise::answeringChecked);
    }

    void TearDown() override
    {
        // The members outlive TearDown, so the log can still be read here; shell is null when the
        // test was skipped or never started one.
        if (HasFailure() && shell)
            std::fprintf(stderr, "gnome-shell's log:\n%s\n", shell->log().constData());
    }

    // Members are destroyed in reverse order: the spy, then the raise it watches, then the shell
    // whose bus the raise uses.
    std::unique_ptr<HeadlessGnomeShell> shell;
    std::unique_ptr<GnomeShellWindowRaise> raise;
    std::unique_ptr<QSignalSpy> checks;
};

TEST_F(GnomeShellWindowRaiseTest, TheExtensionsUuidIsTheOneTheAppNames)
{
    // startShell installs the extension under the macro's uuid while the application goes by the
    // constant, so the two have to change together.
    EXPECT_STREQ(PELORIN_GNOME_SHELL_EXTENSION_UUID, GnomeShellWindowRaise::extensionUuid);
}

TEST_F(GnomeShellWindowRaiseTest, BringsTheBrowsersNamedWindowToTheFront)
{
    ASSERT_NO_FATAL_FAILURE(startShell(true));
    ASSERT_TRUE(checks->wait(5'000));
    EXPECT_TRUE(raise->isAnswering());
    EXPECT_FALSE(raise->isOutdated()) << "the extension shipped is the version the program speaks";
    const QDBusConnection bus = shell->sessionBus();

    // Solo is a browser's only window; another browser has three, and one from Flathub, named
    // by its application id, two.
    Windows other(*shell, {QStringLiteral("Solo — Browser")});
    const Focus solo{other.processID(), QStringLiteral("Solo — Browser")};
    ASSERT_TRUE(waitUntil([&] { return focusIn(*shell) == solo && other.focused() == solo.title; }))
        << testing::PrintToString(focusIn(*shell));
    Windows browser(*shell,
                    {QStringLiteral("Alpha — Browser"), QStringLiteral("Alphabet — Browser"),
                     QStringLiteral("Beta — Browser")});
    const Focus alpha{browser.processID(), QStringLiteral("Alpha — Browser")};
    const Focus beta{browser.processID(), QStringLiteral("Beta — Browser")};
    const QString app = QStringLiteral("org.example.Browser");
    Windows sandboxed(*shell,
                      {QStringLiteral("Gamma — Browser"), QStringLiteral("Delta — Browser")}, app);
    const Focus gamma{sandboxed.processID(), QStringLiteral("Gamma — Browser")};
    const Focus delta{sandboxed.processID(), QStringLiteral("Delta — Browser")};
    // Which of the new windows has the keyboard once they are up depends on the order they
    // appear in; Beta is given it as a click would, again while another takes it.
    QList<test::ShellWindow> ofSandboxed;
    ASSERT_TRUE(waitUntil([&] {
        const QList<test::ShellWindow> listed =
            shell->windows().value_or(QList<test::ShellWindow>());
        ofSandboxed.clear();
        qsizetype ofBrowser = 0;
        for (const test::ShellWindow &window : listed) {
            ofBrowser += window.processID == browser.processID() ? 1 : 0;
            if (window.processID == sandboxed.processID())
                ofSandboxed << window;
        }
        if (ofBrowser < 3 || ofSandboxed.size() < 2)
            return false;
        if (focusIn(*shell) == beta && browser.focused() == beta.title)
            return true;
        shell->focus(beta.title);
        return false;
    })) << testing::PrintToString(focusIn(*shell));
    // Mutter tells the app id a Wayland client sends as its class (wm_class), and reads no
    // sandbox's id for a program outside one.
    for (const test::ShellWindow &window : std::as_const(ofSandboxed)) {
        EXPECT_EQ(window.wmClass, app);
        EXPECT_EQ(window.sandboxedAppID, QString());
        EXPECT_EQ(window.gtkApplicationID, QString());
    }

    struct Case {
        const char *what;
        std::optional<qint64> processID;
        QString title;
        std::optional<Focus> raised; // nothing: the focus stays where it was
        std::optional<QString> appID = std::nullopt;
    };
    const Case cases[] = {
        {"the window titled with the tab's title", browser.processID(), QStringLiteral("Alpha —"),
         alpha},
        {"another window of the same browser", browser.processID(), QStringLiteral("Beta"), beta},
        {"a title two windows start with: no guess", browser.processID(), QStringLiteral("Alpha"),
         std::nullopt},
        {"no title, several windows: no guess", browser.processID(), QString(), std::nullopt},
        {"a title no window has", browser.processID(), QStringLiteral("Gamma"), std::nullopt},
        {"a title that is script is only compared", browser.processID(),
         QStringLiteral("'); Main.activateWindow(global.display.focus_window); ('"), std::nullopt},
        {"a browser's only window, retitled since", other.processID(), QStringLiteral("Renamed"),
         solo},
        {"a process without windows", QCoreApplication::applicationPid(), QStringLiteral("Alpha"),
         std::nullopt},
        // The process number a sandbox gives is no process outside it: the app id alone counts.
        {"a sandboxed browser's window by its app id", browser.processID(), QStringLiteral("Delta"),
         delta, app},
        {"the app id written as an X11 class", std::nullopt, QStringLiteral("Gamma"), gamma,
         QStringLiteral("Org.example.Browser")},
        {"the app's two windows and no title: no guess", std::nullopt, QString(), std::nullopt,
         app},
        {"an app id no window has", std::nullopt, QStringLiteral("Alpha"), std::nullopt,
         QStringLiteral("org.example.Missing")},
        {"an app id that is script is only compared", std::nullopt, QString(), std::nullopt,
         QStringLiteral("'); Main.activateWindow(global.display.focus_window); ('")},
    };
    Focus expected = beta;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(raise->raise({std::nullopt, c.title, c.processID, c.appID}));
        const QDBusPendingReply<bool> found = answerTo(*raise->lastRaise());
        ASSERT_FALSE(found.isError()) << found.error().message().toStdString();
        EXPECT_EQ(found.value(), c.raised.has_value());
        if (c.raised)
            expected = *c.raised;
        EXPECT_TRUE(waitUntil([&] { return focusIn(*shell) == expected; }))
            << testing::PrintToString(focusIn(*shell));
        Windows &owner = expected.processID == browser.processID()     ? browser
                         : expected.processID == sandboxed.processID() ? sandboxed
                                                                       : other;
        EXPECT_TRUE(waitUntil([&] { return owner.focused() == expected.title; }))
            << "the window itself did not get the keyboard: " << owner.focused().toStdString();
    }

    // A window that appears just after the raise, as the panel shown again at once, keeps the
    // keyboard: the extension's second look is for windows that were there before.
    ASSERT_TRUE(raise->raise({std::nullopt, QStringLiteral("Beta"), browser.processID()}));
    EXPECT_TRUE(answerTo(*raise->lastRaise()).value());
    Windows panel(*shell, {QStringLiteral("Panel")});
    const Focus panelFocus{panel.processID(), QStringLiteral("Panel")};
    ASSERT_TRUE(waitUntil([&] { return focusIn(*shell) == panelFocus; }))
        << testing::PrintToString(focusIn(*shell));
    QThread::msleep(300); // past the extension's second look
    EXPECT_EQ(focusIn(*shell), panelFocus);

    // From the overview, where a window opened meanwhile would take the keyboard once the
    // overview is gone.
    setOverview(bus, true);
    ASSERT_TRUE(waitUntil([&] { return overviewShown(bus); }));
    Windows late(*shell, {QStringLiteral("Late")});
    ASSERT_TRUE(waitUntil([&] { return late.shown(); }));
    ASSERT_TRUE(raise->raise({std::nullopt, QStringLiteral("Alpha —"), browser.processID()}));
    EXPECT_TRUE(answerTo(*raise->lastRaise()).value());
    EXPECT_TRUE(waitUntil([&] { return !overviewShown(bus) && focusIn(*shell) == alpha; }))
        << testing::PrintToString(focusIn(*shell));
    // Still there once the overview's animation and the extension's second look are over.
    QThread::msleep(500);
    EXPECT_EQ(focusIn(*shell), alpha);
    EXPECT_TRUE(waitUntil([&] { return browser.focused() == alpha.title; }));
}

TEST_F(GnomeShellWindowRaiseTest, TheExtensionLeavesTheBusWhenDisabledAndComesBackEnabled)
{
    ASSERT_NO_FATAL_FAILURE(startShell(true));
    ASSERT_TRUE(waitUntil([&] { return raise->isAnswering(); }));
    const QDBusConnection bus = shell->sessionBus();
    const QString uuid = QStringLiteral(PELORIN_GNOME_SHELL_EXTENSION_UUID);

    ASSERT_TRUE(extensionObjectExported(bus));
    ASSERT_TRUE(callShellExtensions(bus, QStringLiteral("DisableExtension"), uuid));
    EXPECT_TRUE(waitUntil([&] { return !raise->isAnswering(); }));
    EXPECT_FALSE(extensionNameOwned(bus));
    EXPECT_FALSE(extensionObjectExported(bus)) << "the object is still exported";

    ASSERT_TRUE(callShellExtensions(bus, QStringLiteral("EnableExtension"), uuid));
    EXPECT_TRUE(waitUntil([&] { return raise->isAnswering(); }));
    EXPECT_TRUE(extensionNameOwned(bus));
    EXPECT_TRUE(extensionObjectExported(bus));
}

// Takes every call to the extension's object and never answers: a shell that hangs.
class SilentObject final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        // Marks the call as one to be answered later, and returning true claims it as handled;
        // with false, Qt would send an error and the caller would not have to wait.
        message.setDelayedReply(true);
        return true;
    }
};

// The extension's first version, still running after an upgrade until the next login: it tells
// its version and finds windows by process only. Records the methods called.
class FirstVersionObject final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        called << message.member();
        connection.send(message.member() == QLatin1String("Get")
                            ? message.createReply(QVariant::fromValue(QDBusVariant(uint(1))))
                            : message.createReply(false));
        return true;
    }

    QStringList called;
};

// A sandbox's process number would name another window to it: a browser named by its
// application id is not asked for.
TEST_F(GnomeShellWindowRaiseTest, AnExtensionOfTheFirstVersionIsNotAskedForAnAppId)
{
    ASSERT_NO_FATAL_FAILURE(startShell(false));
    ASSERT_TRUE(checks->wait(5'000));
    QDBusConnection old = QDBusConnection::connectToBus(shell->sessionBusAddress(),
                                                        QStringLiteral("first-version-extension"));
    FirstVersionObject firstVersion;
    ASSERT_TRUE(
        old.registerVirtualObject(QLatin1String(GnomeShellWindowRaise::objectPath), &firstVersion));
    checks->clear();
    ASSERT_TRUE(old.registerService(QLatin1String(GnomeShellWindowRaise::serviceName)));
    ASSERT_TRUE(checks->wait(5'000)) << "the new owner was not asked";
    EXPECT_TRUE(raise->isAnswering());
    // The shell runs it until the next login: Settings says so.
    EXPECT_TRUE(raise->isOutdated());

    EXPECT_FALSE(raise->raise(
        {std::nullopt, QStringLiteral("Alpha"), 4242, QStringLiteral("org.example.Browser")}));
    ASSERT_TRUE(raise->raise({std::nullopt, QStringLiteral("Alpha"), 4242}));
    EXPECT_FALSE(answerTo(*raise->lastRaise()).isError());
    EXPECT_EQ(firstVersion.called, (QStringList{"Get", "ActivateWindow"}));
    old.unregisterObject(QLatin1String(GnomeShellWindowRaise::objectPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("first-version-extension"));
}

TEST_F(GnomeShellWindowRaiseTest, WithoutAnAnsweringExtensionNothingWaits)
{
    ASSERT_NO_FATAL_FAILURE(startShell(false));
    ASSERT_TRUE(checks->wait(5'000));
    EXPECT_FALSE(raise->isAnswering());

    // Nothing to ask about: no call at all.
    for (const std::optional<qint64> pid :
         {std::optional<qint64>(), std::optional<qint64>(0), std::optional<qint64>(-4),
          std::optional<qint64>(qint64(1) << 40)})
        EXPECT_FALSE(raise->raise({std::nullopt, QStringLiteral("Alpha"), pid}));
    // An application id needs an extension that has answered with the version that knows them:
    // an older one, running until the next login, would look for a process.
    EXPECT_FALSE(raise->raise(
        {std::nullopt, QStringLiteral("Alpha"), 4242, QStringLiteral("org.example.Browser")}));
    EXPECT_FALSE(raise->lastRaise());

    // Not installed or not enabled: the bus says so at once, well before the call's deadline.
    ASSERT_TRUE(raise->raise({std::nullopt, QStringLiteral("Alpha"), 4242}));
    const QDBusPendingReply<bool> absent = answerTo(*raise->lastRaise());
    EXPECT_EQ(absent.error().type(), QDBusError::ServiceUnknown)
        << absent.error().message().toStdString();

    // Hung: the name is owned, nothing answers, and each call ends at its deadline.
    QDBusConnection stuck = QDBusConnection::connectToBus(shell->sessionBusAddress(),
                                                          QStringLiteral("stuck-extension"));
    SilentObject silent;
    ASSERT_TRUE(
        stuck.registerVirtualObject(QLatin1String(GnomeShellWindowRaise::objectPath), &silent));
    checks->clear();
    ASSERT_TRUE(stuck.registerService(QLatin1String(GnomeShellWindowRaise::serviceName)));
    ASSERT_TRUE(checks->wait(5'000)) << "the new owner was not asked";
    EXPECT_EQ(checks->takeFirst().value(0).toBool(), false);
    ASSERT_TRUE(raise->raise({std::nullopt, QStringLiteral("Alpha"), 4242}));
    const QDBusPendingReply<bool> hung = answerTo(*raise->lastRaise());
    EXPECT_EQ(hung.error().type(), QDBusError::NoReply) << hung.error().message().toStdString();
    stuck.unregisterObject(QLatin1String(GnomeShellWindowRaise::objectPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("stuck-extension"));
}

} // namespace
} // namespace pelorin
