// The global hotkey through KDE's global shortcuts: KGlobalAccel inside a headless KWin 5.27,
// pressed through KWin's fake keyboard and called by a second program on the same bus; and
// stand-ins for a KGlobalAccel that is missing, silent, or newer than Plasma 5.
#include "core/hotkey/GlobalHotkey.h"
#include "core/hotkey/HotkeyCombo.h"
#include "platform/linux/wayland/KGlobalAccelHotkeyService.h"
#include "support/HeadlessKWin.h"
#include "support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pelorin {

// The state is printed as its enumerator's number. The two-string arg fills %2 and %3 in one pass,
// so a holder or detail that itself holds text like "%3" is printed as it stands.
std::string describe(const HotkeyStatus &status)
{
    return QStringLiteral("state %1, holder \"%2\", detail \"%3\"")
        .arg(int(status.state))
        .arg(status.holder, status.detail)
        .toStdString();
}

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads stand in pelorin and not
// in the unnamed namespace below. Without them a failed comparison would print raw bytes.
void PrintTo(const HotkeyStatus &status, std::ostream *out)
{
    *out << describe(status);
}

void PrintTo(HotkeyStatus::State state, std::ostream *out)
{
    *out << "state " << int(state);
}

// Also names the parameter in the failure output of the parameterized tests.
void PrintTo(KGlobalAccelHotkeyService::KeyForm form, std::ostream *out)
{
    *out << (form == KGlobalAccelHotkeyService::KeyForm::keyCodes ? "key codes" : "key sequences");
}

namespace {

using KeyForm = KGlobalAccelHotkeyService::KeyForm;
using State = HotkeyStatus::State;
using test::HeadlessKWin;
using test::PrivateSessionBus;

constexpr quint32 controlOption = CarbonModifier::control | CarbonModifier::option;
// macOS key codes of Space, P and M.
constexpr HotkeyCombo controlOptionSpace{49, controlOption};
constexpr HotkeyCombo controlOptionP{35, controlOption};
constexpr HotkeyCombo controlOptionM{46, controlOption};
// Qt's key codes of the same, as KGlobalAccel stores them.
constexpr int qtControlAlt = 0x04000000 | 0x08000000;
// 0x04000000 | 0x08000000 is 0x0C000000, so Ctrl+Alt+Space is 0x0C000020 and Ctrl+Alt+P is
// 0x0C000050.
constexpr int qtControlOptionSpace = qtControlAlt | 0x20;
constexpr int qtControlOptionP = qtControlAlt | 0x50;

// The application's own identifier. actionFor(toggle) turns it into the action names that the
// service and AnotherProgram both use, so both speak of the same action.
constexpr HotkeyIdentifier toggle = GlobalHotkey::identifier;
// A second hotkey of ours: its press shows that every press sent before it has arrived.
constexpr HotkeyIdentifier marker{GlobalHotkey::identifier.signature, 2};

// Serves both as the component's name in KGlobalAccel and as the name of the program's connection
// within this process.
const QString another = QStringLiteral("another-program");
const QString anotherFriendly = QStringLiteral("Another Program");

// Another program on the bus, calling KGlobalAccel as KDE's own library does, and a test's view
// of what KGlobalAccel holds.
class AnotherProgram {
public:
    // A connection of its own makes KGlobalAccel see a second client, although both live in one
    // test process.
    explicit AnotherProgram(const QString &address)
        : bus_(QDBusConnection::connectToBus(address, another))
    {
    }
    // QtDBus keeps connections by name for the whole process. Left in place, the name would hand
    // the next test this connection, to a bus that is gone, and not one to its own bus.
    ~AnotherProgram() { QDBusConnection::disconnectFromBus(another); }
    // A copy's destructor would close the connection that both share by name.
    AnotherProgram(const AnotherProgram &) = delete;
    AnotherProgram &operator=(const AnotherProgram &) = delete;

    // The keys KGlobalAccel gave the program's action.
    QList<int> take(int key)
    {
        // The order is component, action, then the friendly name of each. The friendly ones are
        // what a refusal shows: Another Program ("Open Another Program").
        const QStringList id{another, QStringLiteral("open"), anotherFriendly,
                             QStringLiteral("Open Another Program")};
        // The action is registered before it is given keys. The id travels as a single argument, a
        // list of four strings.
        call(QStringLiteral("doRegister"), {id});
        // The reply holds an array of integers, which QtDBus leaves undecoded until qdbus_cast
        // reads it. A failed call has no such argument and yields an empty list.
        return qdbus_cast<QList<int>>(
            call(QStringLiteral("setShortcut"), {id, QVariant::fromValue(QList<int>{key}), 6u})
                .arguments()
                .value(0));
    }
    void release() { call(QStringLiteral("unregister"), {another, QStringLiteral("open")}); }
    bool mayTake(int key)
    {
        // Asked in the other program's name. A failed call reads as false, "taken", but send() has
        // then already failed the test.
        return call(QStringLiteral("isGlobalShortcutAvailable"), {key, another})
            .arguments()
            .value(0)
            .toBool();
    }
    // The component of the action that holds `key`, "" for none.
    QString holderOf(int key)
    {
        // The reply lists the names of the holding action, component first. Both value(0) calls
        // accept an empty list, which is how a free key becomes "".
        return call(QStringLiteral("action"), {key}).arguments().value(0).toStringList().value(0);
    }
    // What KDE's System Settings does when the user gives Pelorin's action other keys.
    void setPelorinsKeys(const QList<int> &keys)
    {
        const KGlobalAccelHotkeyService::Action action =
            KGlobalAccelHotkeyService::actionFor(toggle);
        // Sent over this program's connection, so the service under test has to hear of the change
        // from KGlobalAccel. An empty list of keys removes the shortcut.
        call(QStringLiteral("setForeignShortcut"),
             {QStringList{QLatin1String(KGlobalAccelHotkeyService::componentName), action.name,
                          QLatin1String(KGlobalAccelHotkeyService::componentFriendlyName),
                          action.friendlyName},
              QVariant::fromValue(keys)});
    }
    // What a Pelorin that ended without releasing its keys left behind.
    void registerAsPelorin(int key)
    {
        const KGlobalAccelHotkeyService::Action action =
            KGlobalAccelHotkeyService::actionFor(toggle);
        const QStringList id{QLatin1String(KGlobalAccelHotkeyService::componentName), action.name,
                             QLatin1String(KGlobalAccelHotkeyService::componentFriendlyName),
                             action.friendlyName};
        // The same two calls as in take(), but under Pelorin's names. It must run before the
        // service registers, or it would change a live registration and not leave an old one.
        call(QStringLiteral("doRegister"), {id});
        call(QStringLiteral("setShortcut"), {id, QVariant::fromValue(QList<int>{key}), 6u});
    }
    // A press without a keyboard.
    void invoke(const QString &action)
    {
        // Goes to the component's object and not to KGlobalAccel's main one. It tests the way from
        // KGlobalAccel to the handler alone, without KWin's handling of keys.
        send(QLatin1String(KGlobalAccelHotkeyService::componentPath),
             QLatin1String(KGlobalAccelHotkeyService::componentInterfaceName),
             QStringLiteral("invokeShortcut"), {action});
    }

private:
    QDBusMessage call(const QString &method, const QVariantList &arguments)
    {
        return send(QLatin1String(KGlobalAccelHotkeyService::objectPath),
                    QLatin1String(KGlobalAccelHotkeyService::interfaceName), method, arguments);
    }
    QDBusMessage send(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QLatin1String(KGlobalAccelHotkeyService::serviceName), path, interface, method);
        message.setArguments(arguments);
        // Blocks without running the event loop, so the service's handlers do not run in the
        // middle of a call. They run in the next qWaitFor.
        const QDBusMessage answer = bus_.call(message, QDBus::Block, 5'000);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The test
        // is marked as failed and goes on with the error message as the answer.
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << answer.errorMessage().toStdString();
        return answer;
    }

    QDBusConnection bus_;
};

// A service under test with its handlers: the states it told, the presses it delivered.
struct Observed {
    // The handlers capture this, so an Observed must stay at one address. The fixtures hold it
    // through a unique_ptr and never move the object itself.
    explicit Observed(std::unique_ptr<KGlobalAccelHotkeyService> tested)
        : service(std::move(tested))
    {
        // Checks only the rule that registerHotkey tells no state before it returns, since the
        // caller would not know the HotkeyRef yet. The states themselves are read through
        // status().
        service->setStatusHandler([this](HotkeyRef, const HotkeyStatus &) {
            EXPECT_FALSE(registering) << "a state was told inside registerHotkey";
        });
        handler = service->installPressedHandler(
            [this](HotkeyIdentifier identifier) { presses.push_back(identifier.id); });
    }

    // Pending until KGlobalAccel answers.
    std::optional<HotkeyRef> add(const HotkeyCombo &combo, HotkeyIdentifier identifier = toggle)
    {
        // The flag is up exactly while registerHotkey runs, which is what the status handler
        // checks.
        registering = true;
        const std::optional<HotkeyRef> hotkey =
            service->registerHotkey(combo.keyCode, combo.carbonModifiers, identifier);
        registering = false;
        // An empty result means the registration was turned down at once, as for an identifier
        // already in use. There is no status to ask for then.
        if (hotkey) {
            EXPECT_EQ(service->status(*hotkey).state, State::pending);
        }
        return hotkey;
    }
    HotkeyStatus settled(HotkeyRef hotkey, int milliseconds = 10'000)
    {
        // Answers from the bus arrive only while the event loop runs, which qWaitFor does. Its
        // result is dropped on purpose: after a timeout the returned status is still pending, and
        // the caller's comparison fails and shows it.
        static_cast<void>(QTest::qWaitFor(
            [&] { return service->status(hotkey).state != State::pending; }, milliseconds));
        return service->status(hotkey);
    }
    bool waitForPresses(std::size_t count)
    {
        // At least count, so a surplus press does not end in a timeout. The tests compare the
        // whole list afterwards to catch it.
        return QTest::qWaitFor([&] { return presses.size() >= count; }, 10'000);
    }

    std::unique_ptr<KGlobalAccelHotkeyService> service;
    std::optional<HotkeyHandlerRef> handler;
    std::vector<quint32> presses;
    bool registering = false;
};

// Each test starts a KWin and a bus of its own, so no shortcut is carried from one test to the
// next. The parameter is the form in which the service hands its keys to KGlobalAccel.
class KGlobalAccelHotkeyTest : public ::testing::TestWithParam<KeyForm> {
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT in SetUp keeps the test's body from running, so the bodies may
        // use program and pelorin without checking them for null.
        if (!HeadlessKWin::isAvailable())
            GTEST_SKIP() << "kwin_wayland or dbus-daemon is not installed";
        ASSERT_TRUE(kwin.start()) << kwin.errorString().toStdString();
        program = std::make_unique<AnotherProgram>(kwin.busAddress());
        pelorin = std::make_unique<Observed>(
            std::make_unique<KGlobalAccelHotkeyService>(kwin.bus(), GetParam()));
        ASSERT_TRUE(pelorin->handler);
    }

    // Presses the keys on KWin's keyboard: "ctrl+alt+space".
    void press(const QString &combination)
    {
        // The typing program runs as a client of the headless KWin. Waiting for it does not run
        // this process's event loop, so a press reaches the handler only in a later
        // waitForPresses.
        QProcess typing;
        typing.setProcessEnvironment(kwin.clientEnvironment());
        typing.setProcessChannelMode(QProcess::MergedChannels);
        typing.start(QStringLiteral(KWIN_FAKE_TYPE), {QStringLiteral("--combo"), combination});
        // A failed ASSERT leaves only this function. Callers wrap it in ASSERT_NO_FATAL_FAILURE to
        // stop as well.
        ASSERT_TRUE(typing.waitForFinished(10'000));
        ASSERT_EQ(typing.exitCode(), 0) << typing.readAll().toStdString();
    }

    // Declared first and so destroyed last: the service and the other program go while their bus
    // still runs.
    HeadlessKWin kwin;
    std::unique_ptr<AnotherProgram> program;
    std::unique_ptr<Observed> pelorin;
};

TEST_P(KGlobalAccelHotkeyTest, PressesOfTheKeysReachTheHandler)
{
    const std::optional<HotkeyRef> hotkey = pelorin->add(controlOptionSpace);
    ASSERT_TRUE(hotkey);
    ASSERT_EQ(pelorin->settled(*hotkey).state, State::live)
        << describe(pelorin->service->status(*hotkey));
    EXPECT_EQ(program->holderOf(qtControlOptionSpace),
              QLatin1String(KGlobalAccelHotkeyService::componentName));

    // First a press without the keyboard, then a real one. If only the second is missing, the
    // fault lies between the keys and KGlobalAccel, not in the delivery to the handler.
    program->invoke(KGlobalAccelHotkeyService::actionFor(toggle).name);
    ASSERT_TRUE(pelorin->waitForPresses(1));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("ctrl+alt+space")));
    ASSERT_TRUE(pelorin->waitForPresses(2));
    EXPECT_EQ(pelorin->presses, (std::vector<quint32>{toggle.id, toggle.id}));
    // The same identifier twice would share one action, and so its keys.
    EXPECT_FALSE(pelorin->add(controlOptionP));
    // This KGlobalAccel takes both forms, so the service keeps the one it was given.
    EXPECT_EQ(pelorin->service->keyForm(), GetParam());
}

TEST_P(KGlobalAccelHotkeyTest, AfterARebindOnlyTheNewKeysFire)
{
    const std::optional<HotkeyRef> markerKey = pelorin->add(controlOptionM, marker);
    const std::optional<HotkeyRef> first = pelorin->add(controlOptionSpace);
    ASSERT_TRUE(markerKey && first);
    ASSERT_EQ(pelorin->settled(*markerKey).state, State::live);
    ASSERT_EQ(pelorin->settled(*first).state, State::live);
    // How the application rebinds: the old registration goes, a new one comes at once.
    pelorin->service->unregisterHotkey(*first);
    // Nothing waits between the release and this registration, so the new keys are asked for
    // before the event loop has handled any answer to the release.
    const std::optional<HotkeyRef> second = pelorin->add(controlOptionP);
    ASSERT_TRUE(second);
    ASSERT_EQ(pelorin->settled(*second).state, State::live)
        << describe(pelorin->service->status(*second));

    // That a press does not come cannot be waited for, so the marker is pressed next. If the old
    // keys still fired, the list would become toggle, marker, toggle and the comparison below
    // would fail.
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("ctrl+alt+space")));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("ctrl+alt+m")));
    ASSERT_TRUE(pelorin->waitForPresses(1));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("ctrl+alt+p")));
    ASSERT_TRUE(pelorin->waitForPresses(2));
    EXPECT_EQ(pelorin->presses, (std::vector<quint32>{marker.id, toggle.id}));
    // The same asked of KGlobalAccel: the old keys are free for others and the new ones are held.
    EXPECT_TRUE(program->mayTake(qtControlOptionSpace));
    EXPECT_FALSE(program->mayTake(qtControlOptionP));
}

TEST_P(KGlobalAccelHotkeyTest, KeysAnotherComponentHoldsAreRefusedWithItsName)
{
    // Must come before Pelorin registers. Getting the same key back proves that the program really
    // holds it, without which the refusal would mean nothing.
    ASSERT_EQ(program->take(qtControlOptionSpace), QList<int>{qtControlOptionSpace});
    // holder is the friendly name shown to the user, holderComponent the name KGlobalAccel answers
    // with. The second case needs no preparation, since KWin registers Alt+Tab itself; in Qt's
    // codes that is 0x09000001.
    const struct {
        const char *what;
        HotkeyCombo combo;
        int qtKey;
        QString holder;
        QString holderComponent;
        QString detail;
    } cases[] = {
        {"another program's", controlOptionSpace, qtControlOptionSpace, anotherFriendly, another,
         QStringLiteral("Ctrl+Alt+Space is taken by Another Program (\"Open Another Program\")")},
        {"KWin's window switcher, Pelorin's default", HotkeyCombo::defaultCombo(),
         0x08000000 | 0x01000001, QStringLiteral("KWin"), QStringLiteral("kwin"),
         QStringLiteral("Alt+Tab is taken by KWin (\"Walk Through Windows\")")},
    };
    for (const auto &refusal : cases) {
        SCOPED_TRACE(refusal.what);
        const std::optional<HotkeyRef> hotkey = pelorin->add(refusal.combo);
        ASSERT_TRUE(hotkey);
        EXPECT_EQ(pelorin->settled(*hotkey),
                  (HotkeyStatus{State::refused, refusal.holder, refusal.detail}));
        // The holder keeps its keys.
        EXPECT_EQ(program->holderOf(refusal.qtKey), refusal.holderComponent);
        // A refused registration is given back too, because the next round uses the same
        // identifier.
        pelorin->service->unregisterHotkey(*hotkey);
    }
    // Ours once they are free.
    program->release();
    const std::optional<HotkeyRef> freed = pelorin->add(controlOptionSpace);
    ASSERT_TRUE(freed);
    EXPECT_EQ(pelorin->settled(*freed).state, State::live);
}

// GoogleTest allows only letters, digits and underscores in these names. They replace the plain
// index at the end of a test's name.
std::string formName(const ::testing::TestParamInfo<KeyForm> &form)
{
    return form.param == KeyForm::keyCodes ? "KeyCodes" : "KeySequences";
}

// Runs the three tests above once for each form, six runs in all.
INSTANTIATE_TEST_SUITE_P(BothKeyForms, KGlobalAccelHotkeyTest,
                         ::testing::Values(KeyForm::keyCodes, KeyForm::keySequences), formName);

using KGlobalAccelHotkeyReleaseTest = KGlobalAccelHotkeyTest;

// The alias gives the same fixture a second suite name, so these tests can be instantiated with
// other parameters than those above.
TEST_P(KGlobalAccelHotkeyReleaseTest, UnregisterAndDestructionReleaseTheKeys)
{
    std::optional<HotkeyRef> hotkey = pelorin->add(controlOptionSpace);
    ASSERT_TRUE(hotkey);
    ASSERT_EQ(pelorin->settled(*hotkey).state, State::live);
    // Shows that the keys are held first; otherwise the wait below would succeed without any
    // release.
    ASSERT_FALSE(program->mayTake(qtControlOptionSpace));
    pelorin->service->unregisterHotkey(*hotkey);
    // unregisterHotkey does not promise that KGlobalAccel has let go when it returns, so the
    // question is repeated until the keys are free.
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->mayTake(qtControlOptionSpace); }, 5'000));

    hotkey = pelorin->add(controlOptionSpace);
    ASSERT_TRUE(hotkey);
    ASSERT_EQ(pelorin->settled(*hotkey).state, State::live);
    ASSERT_FALSE(program->mayTake(qtControlOptionSpace));
    // Destroys the service with its registration still live: the destructor alone has to give the
    // keys back.
    pelorin.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->mayTake(qtControlOptionSpace); }, 5'000));
}

TEST_P(KGlobalAccelHotkeyReleaseTest, KeysLeftByAnEarlierRunGiveWayToTheNewOnes)
{
    // KGlobalAccel keeps an action it knows, and would give it the keys it had.
    program->registerAsPelorin(qtControlOptionSpace);
    const std::optional<HotkeyRef> hotkey = pelorin->add(controlOptionP);
    ASSERT_TRUE(hotkey);
    EXPECT_EQ(pelorin->settled(*hotkey).state, State::live)
        << describe(pelorin->service->status(*hotkey));
    // Live alone would not tell which keys the action got. These two show that the old ones were
    // dropped and the new ones taken.
    EXPECT_TRUE(program->mayTake(qtControlOptionSpace));
    EXPECT_FALSE(program->mayTake(qtControlOptionP));
}

TEST_P(KGlobalAccelHotkeyReleaseTest, KeysChangedInSystemSettingsAreTold)
{
    const std::optional<HotkeyRef> hotkey = pelorin->add(controlOptionSpace);
    ASSERT_TRUE(hotkey);
    ASSERT_EQ(pelorin->settled(*hotkey).state, State::live);
    // The order matters, as all changes act on one registration: moved to other keys, back to its
    // own, then removed. The middle one shows that a refused registration can become live again.
    const struct {
        QList<int> keys;
        HotkeyStatus expected;
    } changes[] = {
        {{qtControlOptionP},
         {State::refused,
          {},
          QStringLiteral("KDE's System Settings changed the shortcut to "
                         "Ctrl+Alt+P")}},
        {{qtControlOptionSpace}, {State::live, {}, {}}},
        {{},
         {State::refused,
          {},
          QStringLiteral("the shortcut was removed in KDE's System "
                         "Settings")}},
    };
    for (const auto &change : changes) {
        program->setPelorinsKeys(change.keys);
        // Waits for the whole expected status. settled() would return at once here, as the
        // registration stopped being pending long ago.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return pelorin->service->status(*hotkey) == change.expected; }, 5'000))
            << describe(pelorin->service->status(*hotkey));
    }
}

// The calls that release and watch keys are the same in both forms.
INSTANTIATE_TEST_SUITE_P(OneKeyForm, KGlobalAccelHotkeyReleaseTest,
                         ::testing::Values(KeyForm::keyCodes), formName);

// KGlobalAccel as a stand-in plays it: silent, or without the key-code calls of Plasma 5 and
// taking any key sequences it is given.
class StandInKGlobalAccel final : public QDBusVirtualObject {
public:
    explicit StandInKGlobalAccel(bool answers)
        : answers_(answers)
    {
    }
    QString introspect(const QString &) const override { return {}; }
    // Returning true tells QtDBus that the message is dealt with; on false it would answer with an
    // error of its own.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (!answers_) {
            // Leaves the caller without any answer, not even an error, so only its own deadline
            // can end the call.
            message.setDelayedReply(true);
            return true;
        }
        const QString member = message.member();
        // Sends back the second argument, the keys asked for, as the keys granted. Any other call,
        // setShortcut among them, gets UnknownMethod below, which is how a missing method looks to
        // the service.
        if (member == u"setShortcutKeys")
            connection.send(message.createReply(message.arguments().value(1)));
        else if (member == u"doRegister" || member == u"unregister")
            connection.send(message.createReply());
        else
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }

private:
    bool answers_;
};

// Needs only a bus, no KWin. Without standInFor() nobody owns KGlobalAccel's name there.
class KGlobalAccelStandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateSessionBus::isAvailable())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(bus.start()) << bus.errorString().toStdString();
        pelorin = std::make_unique<Observed>(std::make_unique<KGlobalAccelHotkeyService>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("pelorin"))));
    }
    void TearDown() override
    {
        // The service goes before its connection is closed. TearDown also runs after a skipped
        // SetUp, where there is nothing to reset and closing an unknown name does nothing.
        pelorin.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("pelorin"));
        if (standIn) {
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("stand-in"))
                .unregisterObject(QLatin1String(KGlobalAccelHotkeyService::objectPath));
            QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
        }
    }
    // Call it before add(), or the service finds no KGlobalAccel. The object is registered before
    // the name is claimed, so whoever sees the name also finds the object.
    void standInFor(bool answers)
    {
        standIn = std::make_unique<StandInKGlobalAccel>(answers);
        QDBusConnection connection =
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("stand-in"));
        ASSERT_TRUE(connection.registerVirtualObject(
            QLatin1String(KGlobalAccelHotkeyService::objectPath), standIn.get()));
        ASSERT_TRUE(
            connection.registerService(QLatin1String(KGlobalAccelHotkeyService::serviceName)));
    }

    PrivateSessionBus bus;
    std::unique_ptr<StandInKGlobalAccel> standIn;
    std::unique_ptr<Observed> pelorin;
};

TEST_F(KGlobalAccelStandInTest, WithoutKGlobalAccelTheRouteIsUnavailableAndNoneIsStarted)
{
    // A missing service is not an error of registerHotkey: it returns a HotkeyRef as usual, and
    // the status turns unavailable afterwards.
    const std::optional<HotkeyRef> hotkey = pelorin->add(controlOptionSpace);
    ASSERT_TRUE(hotkey);
    EXPECT_EQ(pelorin->settled(*hotkey),
              (HotkeyStatus{State::unavailable,
                            {},
                            QStringLiteral("KDE's global shortcuts service is not running")}));
    // This machine's bus could start KDE's daemon on demand; nothing asked it to.
    QDBusConnection connection =
        QDBusConnection::connectToBus(bus.address(), QStringLiteral("pelorin"));
    EXPECT_FALSE(connection.interface()
                     ->isServiceRegistered(QLatin1String(KGlobalAccelHotkeyService::serviceName))
                     .value());

    // No bus at all: nothing to register with.
    KGlobalAccelHotkeyService nowhere(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere")));
    // Here, unlike above, both calls fail at once with an empty result, since no answer could ever
    // come.
    EXPECT_FALSE(nowhere.installPressedHandler([](HotkeyIdentifier) {}));
    EXPECT_FALSE(nowhere.registerHotkey(controlOptionSpace.keyCode,
                                        controlOptionSpace.carbonModifiers, toggle));
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

TEST_F(KGlobalAccelStandInTest, AStatusHandlerMayDestroyTheService)
{
    // As the application does when it falls back to the next route.
    pelorin->service->setStatusHandler(
        [this](HotkeyRef, const HotkeyStatus &) { pelorin->service.reset(); });
    // This relies on no state being told inside registerHotkey: add() still asks the service for
    // its status after the call, and the handler destroys it.
    ASSERT_TRUE(pelorin->add(controlOptionSpace));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pelorin->service; }, 5'000));
    // Carries out deletions still waiting from deleteLater now, while the bus and the fixture
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(KGlobalAccelStandInTest, AKGlobalAccelThatNeverAnswersEndsAtTheDeadline)
{
    ASSERT_NO_FATAL_FAILURE(standInFor(false));
    const std::optional<HotkeyRef> hotkey = pelorin->add(controlOptionSpace);
    ASSERT_TRUE(hotkey);
    // Leaves three times the service's own deadline for a slow machine. A service that never gave
    // up would still be pending then and fail the comparison.
    EXPECT_EQ(pelorin->settled(*hotkey, 3 * KGlobalAccelHotkeyService::callMilliseconds),
              (HotkeyStatus{State::unavailable,
                            {},
                            QStringLiteral("KDE's global shortcuts service did not answer "
                                           "within 2 s")}));
}

TEST_F(KGlobalAccelStandInTest, WithoutTheKeyCodeCallsKeySequencesAreAsked)
{
    ASSERT_NO_FATAL_FAILURE(standInFor(true));
    const std::optional<HotkeyRef> first = pelorin->add(controlOptionSpace);
    ASSERT_TRUE(first);
    EXPECT_EQ(pelorin->settled(*first).state, State::live)
        << describe(pelorin->service->status(*first));
    EXPECT_EQ(pelorin->service->keyForm(), KeyForm::keySequences);
    // A further registration after the switch, under the other identifier because toggle is still
    // in use.
    const std::optional<HotkeyRef> second = pelorin->add(controlOptionM, marker);
    ASSERT_TRUE(second);
    EXPECT_EQ(pelorin->settled(*second).state, State::live)
        << describe(pelorin->service->status(*second));
}

} // namespace
} // namespace pelorin
