/*
 * Starts a headless GNOME Shell and checks that GnomeShellWindowRaise, talking over that shell's
 * session bus, gives the keyboard to the window chosen by process id and title. startShell has to
 * run before a test touches the shell, the raise or the signal spy, which it creates in that
 * order. Helper programs open titled windows, and focus is then read from two sides: from the
 * shell through D-Bus, and from what the program printed itself. Waiting is done by running the
 * event loop, because replies and signals arrive through it. A disabled, an absent and a hanging
 * extension are covered as well.
 */
#include "platform/linux/wayland/GnomeShellWindowRaise.h"
#include "support/HeadlessGnomeShell.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace pelorin {
namespace {

using test::HeadlessGnomeShell;

// The window that has the keyboard, as the shell says through our extension.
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

// A program of titled windows: a browser with one window per title.
class Windows {
public:
    Windows(const HeadlessGnomeShell &shell, const QStringList &titles)
    {
        QProcessEnvironment environment = shell.clientEnvironment();
        // Replaces any platform already named in the environment, so the windows belong to this
        // shell as Wayland clients.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        process_.setProcessEnvironment(environment);
        // Only standard error is passed through to the test's own; standard output stays readable
        // here, since shown() and focused() parse it.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(PELORIN_TITLED_WINDOWS), titles);
        // processId() is 0 until the program has started, and the tests take the id right after
        // construction.
        process_.waitForStarted(10'000);
    }
    ~Windows()
    {
        process_.kill();
        process_.waitForFinished(5'000);
    }

    qint64 processID() const { return process_.processId(); }
    // Whether one of its windows is on screen.
    bool shown()
    {
        // Reading drains the pipe, so shown() and focused() append to the same buffer; with
        // separate ones, each would lose lines the other had read. Nothing is removed from it, so
        // once true this stays true.
        output_ += process_.readAllStandardOutput();
        return output_.contains("shown ");
    }
    // The window of this program that last got the keyboard, as the program saw it.
    QString focused()
    {
        output_ += process_.readAllStandardOutput();
        // The last report wins, as earlier ones describe focus that has since moved. Window titles
        // must not contain "focus " themselves, or the search would land inside a title.
        const qsizetype line = output_.lastIndexOf("focus ");
        if (line < 0)
            return {};
        const qsizetype end = output_.indexOf('\n', line);
        // A line whose newline has not arrived yet gives an empty string, and the caller polls
        // again. For "focus Beta\n" at offset 0, end is 10, so 4 bytes are taken from offset 6:
        // "Beta". Cutting bytes before decoding keeps the offsets right for titles with a dash
        // beyond ASCII.
        return end < 0 ? QString() : QString::fromUtf8(output_.mid(line + 6, end - line - 6));
    }

private:
    QProcess process_;
    QByteArray output_;
};

std::optional<Focus> focusIn(const QDBusConnection &bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(GnomeShellWindowRaise::serviceName),
        QLatin1String(GnomeShellWindowRaise::objectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QLatin1String(GnomeShellWindowRaise::interfaceName) << QStringLiteral("FocusedWindow");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1'000);
    // An error reply, including the one Qt makes when the second runs out, becomes "no answer";
    // the test that disables the extension relies on this.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    // Get wraps the property in a variant, and Qt leaves a structure of no registered type as a
    // QDBusArgument, to be unpacked by hand.
    const auto value =
        reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    Focus focus;
    // The extraction has to use the type sent on the bus, an unsigned 32-bit id followed by the
    // title; it is widened to the field's type afterwards.
    uint pid = 0;
    value.beginStructure();
    value >> pid >> focus.title;
    value.endStructure();
    focus.processID = pid;
    return focus;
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
    const QDBusConnection bus = shell->sessionBus();

    // Solo is a browser's only window; of another browser's three, Beta, opened last, gets the
    // keyboard.
    Windows other(*shell, {QStringLiteral("Solo — Browser")});
    const Focus solo{other.processID(), QStringLiteral("Solo — Browser")};
    // Solo must have the keyboard before the second program starts; otherwise the order in which
    // windows open, and so the starting focus, would be left to chance.
    ASSERT_TRUE(waitUntil([&] { return focusIn(bus) == solo && other.focused() == solo.title; }))
        << testing::PrintToString(focusIn(bus));
    Windows browser(*shell,
                    {QStringLiteral("Alpha — Browser"), QStringLiteral("Alphabet — Browser"),
                     QStringLiteral("Beta — Browser")});
    const Focus alpha{browser.processID(), QStringLiteral("Alpha — Browser")};
    const Focus beta{browser.processID(), QStringLiteral("Beta — Browser")};
    ASSERT_TRUE(waitUntil([&] { return focusIn(bus) == beta && browser.focused() == beta.title; }))
        << testing::PrintToString(focusIn(bus));

    struct Case {
        const char *what;
        qint64 processID;
        QString title;
        std::optional<Focus> raised; // nothing: the focus stays where it was
    };
    // Titles match as prefixes: "Alpha —" fits only "Alpha — Browser", while "Alpha" also fits
    // "Alphabet — Browser" and raises nothing. "Renamed" fits no window but still raises Solo, its
    // process having just one; "Gamma" fails because its process has three.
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
    };
    // Carried from case to case, so their order matters: Alpha, then Beta through the four cases
    // that raise nothing, then Solo for the last two.
    Focus expected = beta;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // True here means that a call was sent; whether a window was found is in the reply,
        // checked below.
        ASSERT_TRUE(raise->raise({std::nullopt, c.title, c.processID}));
        const QDBusPendingReply<bool> found = answerTo(*raise->lastRaise());
        ASSERT_FALSE(found.isError()) << found.error().message().toStdString();
        EXPECT_EQ(found.value(), c.raised.has_value());
        if (c.raised)
            expected = *c.raised;
        EXPECT_TRUE(waitUntil([&] { return focusIn(bus) == expected; }))
            << testing::PrintToString(focusIn(bus));
        Windows &owner = expected.processID == browser.processID() ? browser : other;
        EXPECT_TRUE(waitUntil([&] { return owner.focused() == expected.title; }))
            << "the window itself did not get the keyboard: " << owner.focused().toStdString();
    }

    // From the overview, where a window opened meanwhile would take the keyboard once the
    // overview is gone.
    setOverview(bus, true);
    ASSERT_TRUE(waitUntil([&] { return overviewShown(bus); }));
    Windows late(*shell, {QStringLiteral("Late")});
    // Waits for the window to be on screen, not focused, since the overview is still open at this
    // point.
    ASSERT_TRUE(waitUntil([&] { return late.shown(); }));
    ASSERT_TRUE(raise->raise({std::nullopt, QStringLiteral("Alpha —"), browser.processID()}));
    EXPECT_TRUE(answerTo(*raise->lastRaise()).value());
    // Both conditions are tested in the same round, because overviewShown alone would also be
    // satisfied by a failed query.
    EXPECT_TRUE(waitUntil([&] { return !overviewShown(bus) && focusIn(bus) == alpha; }))
        << testing::PrintToString(focusIn(bus));
    // Still there once the overview's animation and the extension's second look are over.
    QThread::msleep(500);
    EXPECT_EQ(focusIn(bus), alpha);
    EXPECT_TRUE(waitUntil([&] { return browser.focused() == alpha.title; }));
}

TEST_F(GnomeShellWindowRaiseTest, TheExtensionLeavesTheBusWhenDisabledAndComesBackEnabled)
{
    ASSERT_NO_FATAL_FAILURE(startShell(true));
    ASSERT_TRUE(waitUntil([&] { return raise->isAnswering(); }));
    const QDBusConnection bus = shell->sessionBus();
    const QString uuid = QStringLiteral(PELORIN_GNOME_SHELL_EXTENSION_UUID);

    ASSERT_TRUE(callShellExtensions(bus, QStringLiteral("DisableExtension"), uuid));
    EXPECT_TRUE(waitUntil([&] { return !raise->isAnswering(); }));
    EXPECT_FALSE(focusIn(bus)) << "the object is still exported";

    ASSERT_TRUE(callShellExtensions(bus, QStringLiteral("EnableExtension"), uuid));
    EXPECT_TRUE(waitUntil([&] { return raise->isAnswering(); }));
    EXPECT_TRUE(focusIn(bus));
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
    // None of the four ids led to a call. The last, 2^40, is positive but does not fit the 32 bits
    // in which the bus carries a process id.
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
    // The object goes up before the name is claimed, so the question that the new owner triggers
    // already finds it.
    ASSERT_TRUE(
        stuck.registerVirtualObject(QLatin1String(GnomeShellWindowRaise::objectPath), &silent));
    // Drops earlier results, so that the one taken below belongs to the check caused by the new
    // owner.
    checks->clear();
    ASSERT_TRUE(stuck.registerService(QLatin1String(GnomeShellWindowRaise::serviceName)));
    ASSERT_TRUE(checks->wait(5'000)) << "the new owner was not asked";
    EXPECT_EQ(checks->takeFirst().value(0).toBool(), false);
    ASSERT_TRUE(raise->raise({std::nullopt, QStringLiteral("Alpha"), 4242}));
    const QDBusPendingReply<bool> hung = answerTo(*raise->lastRaise());
    // NoReply is the error Qt gives when a call times out. The raise's deadline has to stay below
    // the 10 seconds answerTo waits, or the call would come back unfinished.
    EXPECT_EQ(hung.error().type(), QDBusError::NoReply) << hung.error().message().toStdString();
    // Removed while silent still exists, as the connection refers to the object and does not own
    // it.
    stuck.unregisterObject(QLatin1String(GnomeShellWindowRaise::objectPath));
    // Qt keeps a named connection until it is told to drop it, and a later connectToBus with this
    // name would get the old one back.
    QDBusConnection::disconnectFromBus(QStringLiteral("stuck-extension"));
}

} // namespace
} // namespace pelorin
