// The global hotkey through the real xdg-desktop-portal frontend: with a backend of ours that
// follows the portal's documentation (and can be told to decline or stay silent), and with KDE's
// own backend of Plasma 5.27 inside headless KWin, which implements the portal's early draft.
#include "platform/linux/wayland/PortalHotkeyService.h"
#include "core/hotkey/HotkeyCombo.h"
#include "platform/linux/desktop/ShortcutNotation.h"
#include "support/BusServiceProcess.h"
#include "support/HeadlessKWin.h"
#include "support/HotkeyStatusPrinter.h"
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

namespace pelorin {
namespace {

using test::BusServiceProcess;
using test::HeadlessKWin;
using test::PrivateSessionBus;
using State = HotkeyStatus::State;

const QString frontendProgram = QStringLiteral("/usr/libexec/xdg-desktop-portal");
const QString kdeBackendProgram =
    QStringLiteral("/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde");
// Qt 5's Wayland platform, which KDE's backend needs to start in a Wayland session.
const QString qt5WaylandPlugin =
    QStringLiteral("/usr/lib/x86_64-linux-gnu/qt5/plugins/platforms/libqwayland-generic.so");
const QString portalName = QLatin1String(PortalHotkeyService::portalService);
const QString portalPath = QLatin1String(PortalHotkeyService::portalPath);
const QString backendName = QStringLiteral("org.freedesktop.impl.portal.desktop.pelorintest");
const QString testDesktop = QStringLiteral("pelorin-test");

constexpr HotkeyCombo controlAltSpace{49, CarbonModifier::control | CarbonModifier::option};
constexpr HotkeyCombo controlAltP{35, CarbonModifier::control | CarbonModifier::option};
constexpr HotkeyIdentifier first{0x504C524E, 1};
constexpr HotkeyIdentifier second{0x504C524E, 2};

constexpr PortalHotkeyService::Deadlines testDeadlines{5'000, 10'000, 10'000};
// Well beyond any deadline of the service's: waiting longer means it hangs.
constexpr int settleMilliseconds = 20'000;

// The session bus's processes with a desktop's own, in the environment the portal expects.
QProcessEnvironment desktopEnvironment(const QString &busAddress, const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    for (const char *inherited : {"DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(inherited));
    return environment;
}

// xdg-desktop-portal 1.16 reads the backends' .portal files from XDG_DESKTOP_PORTAL_DIR (else
// its own folder of them, not XDG_DATA_DIRS) and uses those whose UseIn names the desktop in
// XDG_CURRENT_DESKTOP. A backend already on the bus serves: it need not be activatable.
bool startFrontend(BusServiceProcess &frontend, QProcessEnvironment environment,
                   const QDBusConnection &bus, const QString &desktop, const QString &portals)
{
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portals);
    return frontend.start(frontendProgram, {}, environment, bus, portalName);
}

// Waits, running the event loop, until the registration is no longer pending.
HotkeyStatus settled(const PortalHotkeyService &service, HotkeyRef hotkey)
{
    if (!QTest::qWaitFor([&] { return service.status(hotkey).state != State::pending; },
                         settleMilliseconds))
        ADD_FAILURE() << "still pending after " << settleMilliseconds << " ms";
    return service.status(hotkey);
}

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
                    QDir(home_.path()).mkpath(QStringLiteral("no-portals")));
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

    PortalHotkeyService &service(PortalHotkeyService::Deadlines deadlines = testDeadlines)
    {
        service_ = std::make_unique<PortalHotkeyService>(bus(), deadlines);
        service_->setStatusHandler([this](HotkeyRef, const HotkeyStatus &) {
            if (registering_)
                ADD_FAILURE() << "status told from inside registerHotkey";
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

    PrivateSessionBus bus_{PrivateSessionBus::Activation::none};
    QString connectionName_;
    std::unique_ptr<QDBusConnection> connection_;
    QTemporaryDir home_;
    BusServiceProcess backend_;
    BusServiceProcess frontend_;
    std::unique_ptr<PortalHotkeyService> service_;
    std::vector<HotkeyIdentifier> presses_;
    bool registering_ = false;
};

TEST_F(StandardPortalTest, BindsTheShortcutAndTellsTheKeysTheDesktopBound)
{
    startPortal();
    PortalHotkeyService &hotkeys = service();
    const HotkeyRef hotkey = registerCombo(controlAltSpace);

    const HotkeyStatus status = settled(hotkeys, hotkey);
    EXPECT_EQ(status, (HotkeyStatus{State::live, {}, boundAs(controlAltSpace)}));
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

struct Refusal {
    const char *answer;
    State state;
    const char *detail;
    // The service asks the session's list when the binding's answer names nothing.
    bool listed;
};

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
    EXPECT_EQ(settled(hotkeys, rebound), (HotkeyStatus{State::live, {}, boundAs(controlAltP)}));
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
    EXPECT_EQ(registerWithPortal(bus(), QStringLiteral("org.pelorin.Pelorin")),
              PortalRegistration::notOffered);
    PortalHotkeyService &hotkeys = service();
    const HotkeyRef hotkey = registerCombo(controlAltSpace);
    EXPECT_EQ(settled(hotkeys, hotkey).state, State::live);
}

TEST_F(StandardPortalTest, RegistersTheApplicationWhereThePortalHasTheRegistry)
{
    // xdg-desktop-portal 1.20 is not in this Debian: our backend stands in for its registry.
    ASSERT_TRUE(backend_.start(QStringLiteral(PELORIN_SHORTCUTS_BACKEND),
                               {QStringLiteral("--registry")}, environment(), bus(), portalName))
        << backend_.errorString().toStdString();
    EXPECT_EQ(registerWithPortal(bus(), QStringLiteral("org.pelorin.Pelorin")),
              PortalRegistration::registered);
    // The portal accepts one registration per connection.
    EXPECT_EQ(registerWithPortal(bus(), QStringLiteral("org.pelorin.Pelorin")),
              PortalRegistration::failed);
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalName, QStringLiteral("/control"), QStringLiteral("org.pelorin.test.ShortcutsBackend"),
        QStringLiteral("Calls"));
    EXPECT_EQ(bus().call(call, QDBus::Block, 5'000).arguments().value(0).toStringList().value(0),
              QStringLiteral("Register org.pelorin.Pelorin from ") + bus().baseService());
}

TEST_F(StandardPortalTest, RegisteringWithoutAPortalIsANoOp)
{
    EXPECT_EQ(registerWithPortal(bus(), QStringLiteral("org.pelorin.Pelorin")),
              PortalRegistration::notOffered);
}

// Plasma 5.27's backend in headless KWin, whose KGlobalAccel holds the shortcut.
class KdePortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(frontendProgram) || !QFileInfo::exists(kdeBackendProgram))
            GTEST_SKIP() << "xdg-desktop-portal or xdg-desktop-portal-kde is not installed";
        if (!HeadlessKWin::isAvailable())
            GTEST_SKIP() << "KWin is not installed";
        // Without it the backend finds no platform in a Wayland session and exits at start.
        if (!QFileInfo::exists(qt5WaylandPlugin))
            GTEST_SKIP() << "qtwayland5 is not installed: KDE's backend cannot start";
        ASSERT_TRUE(kwin_.start()) << kwin_.errorString().toStdString();
        QProcessEnvironment environment = kwin_.clientEnvironment();
        environment.insert(QStringLiteral("HOME"), kwin_.home());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           kwin_.home() + QStringLiteral("/.config"));
        ASSERT_TRUE(kdeBackend_.start(kdeBackendProgram, {}, environment, kwin_.bus(),
                                      QStringLiteral("org.freedesktop.impl.portal.desktop.kde")))
            << kdeBackend_.errorString().toStdString();
        ASSERT_TRUE(startFrontend(frontend_, environment, kwin_.bus(), QStringLiteral("KDE"),
                                  QStringLiteral("/usr/share/xdg-desktop-portal/portals")))
            << frontend_.errorString().toStdString();
        service_ = std::make_unique<PortalHotkeyService>(kwin_.bus(), testDeadlines);
        service_->installPressedHandler([this](HotkeyIdentifier) { ++presses_; });
    }

    void TearDown() override
    {
        service_.reset();
        frontend_.stop();
        kdeBackend_.stop();
        kwin_.stop();
    }

    HotkeyRef registerCombo(const HotkeyCombo &combo)
    {
        return service_->registerHotkey(combo.keyCode, combo.carbonModifiers, first).value_or(0);
    }

    // KGlobalAccel's group that holds our shortcut.
    QString componentOfOurs() const
    {
        const QDBusConnection bus = kwin_.bus();
        const QDBusMessage components =
            bus.call(QDBusMessage::createMethodCall(
                         QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
                         QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("allComponents")),
                     QDBus::Block, 5'000);
        for (const QDBusObjectPath &component :
             qdbus_cast<QList<QDBusObjectPath>>(components.arguments().value(0))) {
            const QDBusMessage names =
                bus.call(QDBusMessage::createMethodCall(
                             QStringLiteral("org.kde.kglobalaccel"), component.path(),
                             QStringLiteral("org.kde.kglobalaccel.Component"),
                             QStringLiteral("shortcutNames")),
                         QDBus::Block, 5'000);
            if (names.arguments().value(0).toStringList().contains(QStringLiteral("toggle-panel")))
                return component.path();
        }
        return {};
    }

    void pressThroughKGlobalAccel(const QString &component)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.kglobalaccel"), component,
            QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
        call << QStringLiteral("toggle-panel");
        kwin_.bus().call(call, QDBus::Block, 5'000);
    }

    HeadlessKWin kwin_{PrivateSessionBus::Activation::none};
    BusServiceProcess kdeBackend_;
    BusServiceProcess frontend_;
    std::unique_ptr<PortalHotkeyService> service_;
    int presses_ = 0;
};

TEST_F(KdePortalTest, PlasmaBindsTheShortcutWithTheSessionAndAPressReachesTheHandler)
{
    const HotkeyRef hotkey = registerCombo(controlAltSpace);
    EXPECT_EQ(settled(*service_, hotkey),
              (HotkeyStatus{State::live, {}, QStringLiteral("Ctrl+Alt+Space")}));
    // The portal knows no application id for a program outside a sandbox: Plasma names the
    // group after the session.
    const QString component = componentOfOurs();
    EXPECT_EQ(component, QStringLiteral("/component/pelorin"));

    pressThroughKGlobalAccel(component);
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses_ == 1; }, 10'000));
}

TEST_F(KdePortalTest, ARebindKeepsTheKeysPlasmaStoredForPelorin)
{
    const HotkeyRef old = registerCombo(controlAltSpace);
    ASSERT_EQ(settled(*service_, old).state, State::live);
    service_->unregisterHotkey(old);

    // Plasma takes a preferred trigger only for a shortcut it has not stored yet.
    const HotkeyRef rebound = registerCombo(controlAltP);
    EXPECT_EQ(settled(*service_, rebound),
              (HotkeyStatus{State::live, {}, QStringLiteral("Ctrl+Alt+Space")}));
    pressThroughKGlobalAccel(componentOfOurs());
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses_ == 1; }, 10'000));
}

} // namespace
} // namespace pelorin

#include "PortalHotkeyServiceTest.moc"
