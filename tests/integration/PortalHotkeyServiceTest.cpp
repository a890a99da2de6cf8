// The global hotkey through the real xdg-desktop-portal frontend, with a backend of ours that
// follows the portal's documentation and can be told to decline or stay silent.
#include "PortalFixture.h"
#include "platform/linux/desktop/ShortcutNotation.h"
#include "platform/linux/wayland/PortalRegistry.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <signal.h>

namespace pelorin {
namespace {

using namespace test;

const QString backendName = QStringLiteral("org.freedesktop.impl.portal.desktop.pelorintest");
const QString testDesktop = QStringLiteral("pelorin-test");

QString boundAs(const HotkeyCombo &combo)
{
    return QStringLiteral("Press ") + ShortcutNotation::portalTrigger(combo);
}

// Counts what the portal forwards for our sessions: the end of a press comes after its start
// from the same sender, so once it is counted here the press has reached the service too.
class PortalSignals final : public QObject {
    Q_OBJECT
public:
    PortalSignals(QDBusConnection bus, const QString &portal)
    {
        bus.connect(portal, portalPath, QLatin1String(PortalHotkeyService::shortcutsInterface),
                    QStringLiteral("Deactivated"), this, SLOT(count()));
    }
    int deactivated = 0;

private slots:
    void count() { ++deactivated; }
};

// What serves the frontend's GlobalShortcuts.
enum class Backend {
    running,
    // Named by its .portal file, but not on the bus.
    gone,
    // No .portal file offers GlobalShortcuts. (One that does serves every desktop when none
    // names the desktop: xdg-desktop-portal 1.16 falls back to it.)
    none,
};

// Our documented backend behind the real frontend, on a bus that starts nothing by itself.
class StandardPortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(frontendProgram))
            GTEST_SKIP() << "xdg-desktop-portal is not installed";
        ASSERT_TRUE(bus_.start()) << bus_.errorString().toStdString();
        connectionName_ = QStringLiteral("portal-test-%1").arg(quintptr(this));
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus_.address(), connectionName_));
        ASSERT_TRUE(bus().isConnected());
        ASSERT_TRUE(home_.isValid() && QDir(home_.path()).mkpath(QStringLiteral("portals")) &&
                    QDir(home_.path()).mkpath(QStringLiteral("no-portals")) &&
                    QDir(home_.path()).mkpath(QStringLiteral("services")));
        QFile portalFile(home_.filePath(QStringLiteral("portals/pelorin-test.portal")));
        ASSERT_TRUE(portalFile.open(QIODevice::WriteOnly));
        portalFile.write("[portal]\nDBusName=" + backendName.toUtf8() +
                         "\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts\nUseIn=" +
                         testDesktop.toUtf8() + "\n");
        portalFile.close();
    }

    void TearDown() override
    {
        service_.reset();
        frontend_.stop();
        backend_.stop();
        connection_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
        bus_.stop();
    }

    const QDBusConnection &bus() const { return *connection_; }
    QProcessEnvironment environment() const
    {
        return desktopEnvironment(bus_.address(), home_.path());
    }

    // The frontend, with our backend unless told otherwise.
    void startPortal(Backend backend = Backend::running)
    {
        if (backend == Backend::running) {
            ASSERT_TRUE(backend_.start(QStringLiteral(PELORIN_SHORTCUTS_BACKEND), {}, environment(),
                                       bus(), backendName))
                << backend_.errorString().toStdString();
        }
        ASSERT_TRUE(
            startFrontend(frontend_, environment(), bus(), testDesktop,
                          home_.filePath(backend == Backend::none ? QStringLiteral("no-portals")
                                                                  : QStringLiteral("portals"))))
            << frontend_.errorString().toStdString();
    }

    // Lets the bus start the frontend when it is first called, as a desktop's session bus does.
    void makeFrontendActivatable()
    {
        QFile file(
            home_.filePath(QStringLiteral("services/org.freedesktop.portal.Desktop.service")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=/usr/bin/env HOME=%2 "
                                  "XDG_CURRENT_DESKTOP=%3 XDG_DESKTOP_PORTAL_DIR=%2/portals %4\n")
                       .arg(portalName, home_.path(), testDesktop, frontendProgram)
                       .toUtf8());
    }

    PortalHotkeyService &service(PortalHotkeyService::Deadlines deadlines = testDeadlines,
                                 const QString &appId = {})
    {
        service_ = std::make_unique<PortalHotkeyService>(bus(), deadlines, appId);
        service_->setStatusHandler([this](HotkeyRef, const HotkeyStatus &status) {
            if (registering_)
                ADD_FAILURE() << "status told from inside registerHotkey";
            told_.push_back(status.state);
        });
        service_->installPressedHandler(
            [this](HotkeyIdentifier identifier) { presses_.push_back(identifier); });
        return *service_;
    }

    HotkeyRef registerCombo(const HotkeyCombo &combo, HotkeyIdentifier identifier = first)
    {
        registering_ = true;
        const std::optional<HotkeyRef> hotkey =
            service_->registerHotkey(combo.keyCode, combo.carbonModifiers, identifier);
        registering_ = false;
        EXPECT_TRUE(hotkey.has_value());
        EXPECT_EQ(service_->status(hotkey.value_or(0)).state, State::pending);
        return hotkey.value_or(0);
    }

    QVariant control(const QString &method, const QVariantList &arguments = {}) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            backendName, QStringLiteral("/control"),
            QStringLiteral("org.pelorin.test.ShortcutsBackend"), method);
        call.setArguments(arguments);
        const QDBusMessage reply = bus().call(call, QDBus::Block, 5'000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0);
    }
    void answer(const QString &method, const QString &how) const
    {
        control(QStringLiteral("SetAnswer"), {method, how});
    }
    QStringList calls() const { return control(QStringLiteral("Calls")).toStringList(); }
    QStringList callsOf(const QString &method) const
    {
        return calls().filter(QRegularExpression(u'^' + method + u' '));
    }
    QStringList sessions() const { return control(QStringLiteral("Sessions")).toStringList(); }

    // Presses our shortcut through the backend and waits until the portal has forwarded all of
    // the press: the service has seen it by then.
    void press()
    {
        const QString owner = bus().interface()->serviceOwner(portalName).value();
        PortalSignals forwarded(bus(), owner);
        EXPECT_EQ(control(QStringLiteral("Press"), {QStringLiteral("toggle-panel")}).toUInt(), 1u);
        EXPECT_TRUE(QTest::qWaitFor([&] { return forwarded.deactivated > 0; }, 10'000));
    }

    QTemporaryDir home_;
    PrivateSessionBus bus_{PrivateSessionBus::Activation::none,
                           home_.filePath(QStringLiteral("services"))};
    QString connectionName_;
    std::unique_ptr<QDBusConnection> connection_;
    BusServiceProcess backend_;
    BusServiceProcess frontend_;
    std::unique_ptr<PortalHotkeyService> service_;
    std::vector<HotkeyIdentifier> presses_;
    std::vector<State> told_;
    bool registering_ = false;
};

TEST_F(StandardPortalTest, BindsTheShortcutAndTellsTheKeysTheDesktopBound)
{
    startPortal();
    PortalHotkeyService &hotkeys = service();
    const HotkeyRef hotkey = registerCombo(controlAltSpace);

    const HotkeyStatus status = settled(hotkeys, hotkey);
    EXPECT_EQ(status, PortalHotkeyService::liveAs(boundAs(controlAltSpace)));
    EXPECT_EQ(hotkeys.boundTrigger(hotkey), boundAs(controlAltSpace));
    EXPECT_EQ(hotkeys.portalVersion(), 1u);
    // The draft's copy of the shortcuts in CreateSession reaches a documented backend too, which
    // ignores it; the binding is BindShortcuts', with the combination as the preferred trigger.
    const QStringList created = callsOf(QStringLiteral("CreateSession"));
    ASSERT_EQ(created.size(), 1);
    EXPECT_TRUE(created.first().endsWith(
        QStringLiteral("/pelorin app= options=handle_token,session_handle_token,shortcuts")))
        << created.first().toStdString();
    const QStringList bound = callsOf(QStringLiteral("BindShortcuts"));
    ASSERT_EQ(bound.size(), 1);
    EXPECT_TRUE(bound.first().endsWith(QStringLiteral(" toggle-panel=CTRL+ALT+space")))
        << bound.first().toStdString();
}

TEST_F(StandardPortalTest, APressRunsTheHandlerOnce)
{
    startPortal();
    PortalHotkeyService &hotkeys = service();
    const HotkeyRef hotkey = registerCombo(controlAltSpace);
    ASSERT_EQ(settled(hotkeys, hotkey).state, State::live);

    press();
    EXPECT_EQ(presses_, (std::vector<HotkeyIdentifier>{first}));
}

TEST_F(StandardPortalTest, ActivatedFromAnyoneButThePortalIsIgnored)
{
    startPortal();
    PortalHotkeyService &hotkeys = service();
    const HotkeyRef hotkey = registerCombo(controlAltSpace);
    ASSERT_EQ(settled(hotkeys, hotkey).state, State::live);
    const QStringList open = sessions();
    ASSERT_EQ(open.size(), 1);

    // Another program on the bus, with the session's exact path: to everyone and to us alone.
    const QString forgerName = connectionName_ + QStringLiteral("-forger");
    {
        QDBusConnection forger = QDBusConnection::connectToBus(bus_.address(), forgerName);
        ASSERT_TRUE(forger.isConnected());
        for (QDBusMessage signal :
             {QDBusMessage::createSignal(portalPath,
                                         QLatin1String(PortalHotkeyService::shortcutsInterface),
                                         QStringLiteral("Activated")),
              QDBusMessage::createTargetedSignal(
                  bus().baseService(), portalPath,
                  QLatin1String(PortalHotkeyService::shortcutsInterface),
                  QStringLiteral("Activated"))}) {
            signal << QVariant::fromValue(QDBusObjectPath(open.first()))
                   << QStringLiteral("toggle-panel") << qulonglong(1) << QVariantMap();
            ASSERT_TRUE(forger.send(signal));
        }
        // Answered after the bus passed the forged signals on.
        forger.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("/org/freedesktop/DBus"),
                                                   QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("GetId")),
                    QDBus::Block, 5'000);
    }
    QDBusConnection::disconnectFromBus(forgerName);

    press();
    EXPECT_EQ(presses_, (std::vector<HotkeyIdentifier>{first}));
}

TEST_F(StandardPortalTest, APortalThatRestartsIsGivenTheShortcutAgain)
{
    makeFrontendActivatable();
    ASSERT_TRUE(backend_.start(QStringLiteral(PELORIN_SHORTCUTS_BACKEND), {}, environment(), bus(),
                               backendName))
        << backend_.errorString().toStdString();
    PortalHotkeyService &hotkeys = service();
    const HotkeyRef hotkey = registerCombo(controlAltSpace);
    ASSERT_EQ(settled(hotkeys, hotkey).state, State::live);

    // The frontend the bus started ends, as when it crashes or is updated.
    const QString stopped = bus().interface()->serviceOwner(portalName).value();
    const uint pid = bus().interface()->servicePid(stopped).value();
    ASSERT_GT(pid, 0u);
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);

    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QString owner = bus().interface()->serviceOwner(portalName).value();
            return !owner.isEmpty() && owner != stopped &&
                   hotkeys.status(hotkey).state == State::live;
        },
        settleMilliseconds));
    EXPECT_EQ(told_, (std::vector<State>{State::live, State::pending, State::live}));
    EXPECT_EQ(callsOf(QStringLiteral("CreateSession")).size(), 2);
    press();
    EXPECT_EQ(presses_, (std::vector<HotkeyIdentifier>{first}));
}

struct Refusal {
    const char *answer;
    State state;
    const char *detail;
    // The service asks the session's list when the binding's answer names nothing.
    bool listed;
};

void PrintTo(const Refusal &refusal, std::ostream *out)
{
    *out << refusal.answer;
}

class RefusalTest : public StandardPortalTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, EndsTheRegistrationAndClosesItsSession)
{
    startPortal();
    answer(QStringLiteral("BindShortcuts"), QLatin1String(GetParam().answer));
    PortalHotkeyService &hotkeys = service();
    const HotkeyRef hotkey = registerCombo(controlAltSpace);

    EXPECT_EQ(settled(hotkeys, hotkey), (HotkeyStatus{GetParam().state, {}, GetParam().detail}));
    EXPECT_TRUE(hotkeys.boundTrigger(hotkey).isEmpty());
    EXPECT_EQ(callsOf(QStringLiteral("ListShortcuts")).size(), GetParam().listed ? 1 : 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sessions().isEmpty(); }, 10'000));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RefusalTest,
    ::testing::Values(
        Refusal{"cancel", State::refused, "The shortcut was declined in the desktop's dialog",
                false},
        Refusal{"fail", State::refused, "The desktop could not bind the shortcut", false},
        Refusal{"empty", State::refused, "The desktop bound no shortcut for Pelorin", true}),
    [](const auto &info) { return std::string(info.param.answer); });

TEST_F(StandardPortalTest, ARebindClosesTheSessionAndBindsTheNewKeysInANewOne)
{
    startPortal();
    PortalHotkeyService &hotkeys = service();
    const HotkeyRef old = registerCombo(controlAltSpace);
    ASSERT_EQ(settled(hotkeys, old).state, State::live);
    const QStringList oldSessions = sessions();

    hotkeys.unregisterHotkey(old);
    const HotkeyRef rebound = registerCombo(controlAltP, second);
    EXPECT_EQ(settled(hotkeys, rebound), PortalHotkeyService::liveAs(boundAs(controlAltP)));
    press();
    EXPECT_EQ(presses_, (std::vector<HotkeyIdentifier>{second}));

    // A session binds once: the new keys went to a new session (under the same token, once the
    // old one was closed), each session bound a single time.
    const QStringList all = calls();
    const qsizetype closed = all.indexOf(QStringLiteral("Close ") + oldSessions.value(0));
    ASSERT_GE(closed, 0) << all.join(u'\n').toStdString();
    EXPECT_TRUE(all.value(closed + 1).startsWith(QStringLiteral("CreateSession ")))
        << all.join(u'\n').toStdString();
    EXPECT_EQ(callsOf(QStringLiteral("BindShortcuts")).size(), 2);
    EXPECT_EQ(sessions(), oldSessions);
}

struct Silence {
    const char *method;
    const char *detail;
};

void PrintTo(const Silence &silence, std::ostream *out)
{
    *out << silence.method;
}

class SilentBackendTest : public StandardPortalTest,
                          public ::testing::WithParamInterface<Silence> {};

TEST_P(SilentBackendTest, EndsWithinTheDeadline)
{
    startPortal();
    answer(QLatin1String(GetParam().method), QStringLiteral("silent"));
    PortalHotkeyService &hotkeys = service({1'000, 1'000, 1'000});
    const HotkeyRef hotkey = registerCombo(controlAltSpace);

    EXPECT_EQ(settled(hotkeys, hotkey),
              (HotkeyStatus{State::unavailable, {}, QLatin1String(GetParam().detail)}));
    // The abandoned request is withdrawn, and a session that was opened is closed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !callsOf(QStringLiteral("CloseRequest")).isEmpty() && sessions().isEmpty(); },
        10'000))
        << calls().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Methods, SilentBackendTest,
    ::testing::Values(
        Silence{"CreateSession",
                "The desktop portal did not open a global shortcuts session within 1 s"},
        Silence{"BindShortcuts", "The desktop did not bind the shortcut within 1 s"}),
    [](const auto &info) { return std::string(info.param.method); });

struct Missing {
    const char *name;
    // Nothing, when no portal at all is on the bus.
    std::optional<Backend> backend;
    const char *detail;
};

void PrintTo(const Missing &missing, std::ostream *out)
{
    *out << missing.name;
}

class MissingPortalTest : public StandardPortalTest,
                          public ::testing::WithParamInterface<Missing> {};

TEST_P(MissingPortalTest, MakesTheRouteUnavailable)
{
    if (GetParam().backend)
        startPortal(*GetParam().backend);
    PortalHotkeyService &hotkeys = service();
    const HotkeyRef hotkey = registerCombo(controlAltSpace);
    EXPECT_EQ(settled(hotkeys, hotkey),
              (HotkeyStatus{State::unavailable, {}, QLatin1String(GetParam().detail)}));
}

INSTANTIATE_TEST_SUITE_P(
    Portals, MissingPortalTest,
    ::testing::Values(
        Missing{"NoPortal", std::nullopt, "There is no desktop portal on the session bus"},
        Missing{"NoBackendForTheDesktop", Backend::none,
                "The desktop portal offers no global shortcuts on this desktop"},
        // The frontend offers the interface whenever a .portal file names one for the desktop.
        Missing{"BackendNotRunning", Backend::gone,
                "The desktop could not open a global shortcuts session"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StandardPortalTest, RegisteringWithAPortalWithoutTheRegistryChangesNothing)
{
    startPortal();
    PortalHotkeyService &hotkeys = service(testDeadlines, QStringLiteral("org.pelorin.Pelorin"));
    const HotkeyRef hotkey = registerCombo(controlAltSpace);
    EXPECT_EQ(settled(hotkeys, hotkey).state, State::live);
}

TEST_F(StandardPortalTest, TheApplicationIsTheConnectionsFirstWordToThePortal)
{
    // xdg-desktop-portal 1.20 is not in this Debian: our backend stands in for its registry,
    // and offers no shortcuts of its own.
    ASSERT_TRUE(backend_.start(QStringLiteral(PELORIN_SHORTCUTS_BACKEND),
                               {QStringLiteral("--registry")}, environment(), bus(), portalName))
        << backend_.errorString().toStdString();
    PortalHotkeyService &hotkeys = service(testDeadlines, QStringLiteral("org.pelorin.Pelorin"));
    const HotkeyRef hotkey = registerCombo(controlAltSpace);
    EXPECT_EQ(settled(hotkeys, hotkey).state, State::unavailable);
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalName, QStringLiteral("/control"), QStringLiteral("org.pelorin.test.ShortcutsBackend"),
        QStringLiteral("Calls"));
    EXPECT_EQ(bus().call(call, QDBus::Block, 5'000).arguments().value(0).toStringList().value(0),
              QStringLiteral("Register org.pelorin.Pelorin from ") + bus().baseService());
}

TEST_F(StandardPortalTest, AskingForTheRegistryWithoutAPortalEndsUnavailableToo)
{
    PortalHotkeyService &hotkeys = service(testDeadlines, QStringLiteral("org.pelorin.Pelorin"));
    const HotkeyRef hotkey = registerCombo(controlAltSpace);
    EXPECT_EQ(settled(hotkeys, hotkey).state, State::unavailable);
}

} // namespace
} // namespace pelorin

#include "PortalHotkeyServiceTest.moc"
