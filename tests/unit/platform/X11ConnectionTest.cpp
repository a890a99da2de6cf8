/*
 * Runs the shared X11 connection, and the hotkeys and window activation built on it, against an
 * Xvfb server. Events come from property changes on a test window or from keys faked by a second
 * client, and the Qt event loop then delivers them to the handlers. The rule tested most closely
 * is that events read during a wait are kept and handed on afterwards, in order. The fixture's
 * tests share one server, except the one that takes its server away; the last test runs without
 * any.
 */
#include "platform/linux/x11/X11Connection.h"

#include "core/hotkey/GlobalHotkey.h"
#include "platform/linux/x11/X11HotkeyService.h"
#include "platform/linux/x11/X11WindowActivation.h"
#include "support/RecordingLogSink.h"
#include "support/ScopedEnvironment.h"
#include "support/XvfbServer.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace pelorin {
namespace {

using test::XvfbServer;

// The keysym of a lower-case "a"; for Latin-1 characters the keysym equals the character code.
constexpr quint32 aKeysym = 0x61;
// In Carbon's numbering, which the combo's fields follow, key code 0 is the A key. It must stay
// the same key as aKeysym, or the taps would not hit the registered hotkey.
const HotkeyCombo plainA{0, 0};

// Another client typing on the keyboard, as the user would.
class Keyboard {
public:
    // Uses a connection of its own, so its key events reach the tested connection through the
    // server, like those of any other client.
    explicit Keyboard(const QString &display)
        : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Keyboard() { xcb_disconnect(connection_); }
    // The destructor disconnects, so a copy would close the same connection twice.
    Keyboard(const Keyboard &) = delete;
    Keyboard &operator=(const Keyboard &) = delete;

    // Presses and releases the key; returns once the server has sent the events to whoever
    // grabbed it.
    void tap(quint32 keysym)
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection_);
        // Which keycode gives a keysym depends on the server's keyboard map, so it is looked up on
        // each tap. The result is an allocated list, of which the first entry is enough; the
        // caller frees it.
        xcb_keycode_t *keycodes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t keycode = keycodes ? keycodes[0] : 0;
        std::free(keycodes);
        xcb_key_symbols_free(symbols);
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, root_, 0, 0,
                            0);
        // The server handles one client's requests in order, so the reply to this harmless
        // question shows that both fake key events have been processed. Waiting for it also sends
        // whatever is still buffered. The reply's contents are not used, only freed.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
};

// A window of the connection's own that reports its property changes.
xcb_window_t makeWatchedWindow(X11Connection &connection)
{
    const xcb_window_t window = xcb_generate_id(connection.xcb());
    const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The window is never mapped, which is enough here: property changes are reported for unmapped
    // windows too. X11 refuses a size of zero, hence 1 by 1.
    xcb_create_window(connection.xcb(), XCB_COPY_FROM_PARENT, window, connection.root(), 0, 0, 1, 1,
                      0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    return window;
}

// Appends nothing, which leaves the value as it is but still makes the server send a
// PropertyNotify. The request is only queued, so the caller has to flush.
void touchProperty(X11Connection &connection, xcb_window_t window, xcb_atom_t property)
{
    xcb_change_property(connection.xcb(), XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_STRING,
                        8, 0, nullptr);
}

// The cast holds only for a PropertyNotify event, so the type must be known first, by subscription
// or by checking response_type.
xcb_atom_t changedProperty(const xcb_generic_event_t &event)
{
    return reinterpret_cast<const xcb_property_notify_event_t &>(event).atom;
}

class X11ConnectionTest : public ::testing::Test {
protected:
    // One server is started for the whole suite. Where Xvfb is not available, server stays null
    // and SetUp() skips each test. A failed start is recorded as a failure, and the pointer is
    // cleared so that no test uses a dead server.
    static void SetUpTestSuite()
    {
        if (!XvfbServer::isAvailable())
            return;
        server = new XvfbServer;
        if (!server->start()) {
            ADD_FAILURE() << server->errorString().toStdString();
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        // A skip in SetUp() keeps the test's body from running, so the bodies may use server
        // without checking it.
        if (!server)
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }

    static QString display() { return server->display(); }

    static XvfbServer *server;
};

XvfbServer *X11ConnectionTest::server = nullptr;

TEST_F(X11ConnectionTest, EventsReachTheSubscribersOfTheirTypeWhileSubscribed)
{
    X11Connection connection(display());
    ASSERT_TRUE(connection.isConnected());
    const xcb_window_t window = makeWatchedWindow(connection);
    const xcb_atom_t property = connection.atom("_PELORIN_TEST");
    ASSERT_NE(property, xcb_atom_t(XCB_ATOM_NONE));

    int first = 0, keys = 0, later = 0, once = 0;
    X11Connection::Subscription firstSubscription =
        connection.subscribe({XCB_PROPERTY_NOTIFY}, [&](const xcb_generic_event_t &) { ++first; });
    const X11Connection::Subscription keySubscription =
        connection.subscribe({XCB_KEY_PRESS}, [&](const xcb_generic_event_t &) { ++keys; });
    // Ending its own subscription from inside the handler is allowed.
    X11Connection::Subscription onceSubscription;
    // The handle is declared first because the lambda refers to it. It has its value before the
    // handler can run, since no property is touched until later.
    onceSubscription =
        connection.subscribe({XCB_PROPERTY_NOTIFY}, [&](const xcb_generic_event_t &) {
            ++once;
            onceSubscription.reset();
        });

    touchProperty(connection, window, property);
    connection.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first == 1; }, 10000));
    EXPECT_EQ(once, 1);

    // Assigning an empty subscription ends the old one, so the next event must leave first at 1.
    firstSubscription = {};
    const X11Connection::Subscription laterSubscription =
        connection.subscribe({XCB_PROPERTY_NOTIFY}, [&](const xcb_generic_event_t &) { ++later; });
    touchProperty(connection, window, property);
    connection.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return later == 1; }, 10000));
    // later reaching 1 shows that the second event was delivered. The extra time lets a wrong
    // delivery to an ended subscription show up in the counts below.
    QTest::qWait(50);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(keys, 0);
}

TEST_F(X11ConnectionTest, AWaitTakesItsEventAndHandsTheOthersOnInOrder)
{
    X11Connection connection(display());
    const xcb_window_t window = makeWatchedWindow(connection);
    const xcb_atom_t a = connection.atom("_PELORIN_TEST_A");
    const xcb_atom_t b = connection.atom("_PELORIN_TEST_B");
    const xcb_atom_t wanted = connection.atom("_PELORIN_TEST_WANTED");
    const xcb_atom_t c = connection.atom("_PELORIN_TEST_C");
    std::vector<xcb_atom_t> handed;
    const X11Connection::Subscription subscription =
        connection.subscribe({XCB_PROPERTY_NOTIFY}, [&](const xcb_generic_event_t &event) {
            handed.push_back(changedProperty(event));
        });

    for (const xcb_atom_t property : {a, b, wanted, c})
        touchProperty(connection, window, property);
    connection.flush();
    // The events arrive as a, b, wanted, c. The wait passes over a and b, returns wanted, and
    // leaves all the others for the subscriber.
    const XcbEvent event = connection.waitForEvent(
        [&](const xcb_generic_event_t &candidate) {
            // The top bit marks events sent by another client with SendEvent; masking it off
            // leaves the plain type.
            return (candidate.response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                   changedProperty(candidate) == wanted;
        },
        QDeadlineTimer(10000));
    ASSERT_TRUE(event);
    EXPECT_EQ(changedProperty(*event), wanted);
    // No handler ran inside the wait: the caller's state is its own until it returns.
    EXPECT_TRUE(handed.empty());
    // Waits for at least three, not exactly three, so that a wrongly repeated wanted shows in the
    // comparison and not as a timeout.
    EXPECT_TRUE(QTest::qWaitFor([&] { return handed.size() >= 3; }, 10000));
    EXPECT_EQ(handed, (std::vector<xcb_atom_t>{a, b, c}));

    // An event that never comes: the deadline ends the wait.
    EXPECT_FALSE(connection.waitForEvent([](const xcb_generic_event_t &) { return false; },
                                         QDeadlineTimer(50)));
}

TEST_F(X11ConnectionTest, AHotkeyPressReadWhileWaitingForTheServerTimeReachesTheHotkey)
{
    X11Connection connection(display());
    X11HotkeyService hotkeys(connection);
    X11WindowActivation activation(connection);
    GlobalHotkey hotkey(hotkeys);
    int presses = 0;
    ASSERT_TRUE(hotkey.registerCombo(plainA, [&] { ++presses; }));

    // The press is on its way before the time is asked for, so the wait for the time reads it
    // first; the main loop does not run in between.
    Keyboard keyboard(display());
    keyboard.tap(aKeysym);
    // XCB_CURRENT_TIME is what serverTime() returns when it could not get a time, so any other
    // value means the server answered.
    EXPECT_NE(activation.serverTime(), xcb_timestamp_t(XCB_CURRENT_TIME));
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 10000));
    // Gives a second delivery of the same press time to appear: the press must be neither lost nor
    // doubled.
    QTest::qWait(100);
    EXPECT_EQ(presses, 1);
}

TEST_F(X11ConnectionTest, AHandlerThatWaitsForTheServerTimeMissesNoLaterPress)
{
    // A handler may wait on the connection itself, while the presses behind the one it handles
    // are still to be handed out: its wait reads them, and they come next all the same.
    X11Connection connection(display());
    X11HotkeyService hotkeys(connection);
    X11WindowActivation activation(connection);
    std::vector<xcb_timestamp_t> times;
    // The handler starts a wait of its own while events are being handed out. Two taps must
    // therefore give two entries, each with a real server time.
    ASSERT_TRUE(hotkeys.installPressedHandler(
        [&](HotkeyIdentifier) { times.push_back(activation.serverTime()); }));
    ASSERT_TRUE(hotkeys.registerHotkey(plainA.keyCode, plainA.carbonModifiers, {}));

    Keyboard keyboard(display());
    keyboard.tap(aKeysym);
    // A release and a press at the same time would be the server repeating a held key.
    QThread::msleep(20);
    keyboard.tap(aKeysym);
    EXPECT_TRUE(QTest::qWaitFor([&] { return times.size() == 2; }, 10000));
    QTest::qWait(100);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NE(times[0], xcb_timestamp_t(XCB_CURRENT_TIME));
    EXPECT_NE(times[1], xcb_timestamp_t(XCB_CURRENT_TIME));
}

TEST_F(X11ConnectionTest, TheServerGoingAwayIsNoticedOnceAndLeavesEveryUserHarmless)
{
    // A server of its own, because this test ends it and the other tests still need the shared
    // one.
    auto ownServer = std::make_unique<XvfbServer>();
    ASSERT_TRUE(ownServer->start()) << ownServer->errorString().toStdString();
    const QString ownDisplay = ownServer->display();
    test::RecordingLogSink log;
    X11Connection connection(ownDisplay);
    X11HotkeyService hotkeys(connection);
    X11WindowActivation activation(connection);
    GlobalHotkey hotkey(hotkeys);
    ASSERT_TRUE(hotkey.registerCombo(plainA, [] {}));
    QSignalSpy lost(&connection, &X11Connection::lost);

    // Ends the server while the connection, the hotkeys and the activation are all still in use.
    ownServer.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lost.count() == 1; }, 10000));
    // Leaves time for a second lost signal, which the count below would show.
    QTest::qWait(200);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(connection.status(), X11Connection::Status::lost);
    EXPECT_EQ(connection.unavailableReason(),
              QStringLiteral("lost the connection to X11 display %1").arg(ownDisplay));
    EXPECT_FALSE(hotkeys.isConnected());
    // Compares the whole list, so a repeated message would fail as well as a missing one.
    EXPECT_EQ(log.records(QStringLiteral("pelorin.hotkey")),
              (QList<test::LogRecord>{
                  {QStringLiteral("pelorin.hotkey"), LogLevel::error,
                   QStringLiteral("lost the X11 connection; global hotkeys are off")}}));
    EXPECT_EQ(activation.serverTime(), xcb_timestamp_t(XCB_CURRENT_TIME));
    // The predicate accepts everything, so an empty result means there was no event to take.
    EXPECT_FALSE(connection.waitForEvent([](const xcb_generic_event_t &) { return true; },
                                         QDeadlineTimer(10000)));
    EXPECT_FALSE(hotkey.registerCombo(plainA, [] {}));
}

TEST(X11ConnectionWithoutServer, StaysUnconnectedAndEveryCallIsHarmless)
{
    const struct {
        const char *display;
        const char *wayland;
        X11Connection::Status status;
        QString reason;
    } cases[] = {
        {nullptr, nullptr, X11Connection::Status::noDisplay,
         QStringLiteral("no X11 display (DISPLAY is not set)")},
        {nullptr, "wayland-0", X11Connection::Status::waylandOnly,
         QStringLiteral("this is a Wayland session without X11")},
        {":4093", nullptr, X11Connection::Status::unreachable,
         QStringLiteral("cannot connect to X11 display :4093")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        test::ScopedEnvironment environment;
        // Both variables are set or unset for every row; otherwise the values of the session that
        // runs the tests would decide the status.
        if (c.display)
            environment.set("DISPLAY", c.display);
        else
            environment.unset("DISPLAY");
        if (c.wayland)
            environment.set("WAYLAND_DISPLAY", c.wayland);
        else
            environment.unset("WAYLAND_DISPLAY");
        // Without an argument the connection goes by the environment, so it must be made after the
        // variables are in place.
        X11Connection connection;
        EXPECT_EQ(connection.status(), c.status);
        EXPECT_FALSE(connection.isConnected());
        EXPECT_EQ(connection.unavailableReason(), c.reason);
        // There is no xcb connection to hand out, so code that calls xcb directly has to check for
        // null first.
        EXPECT_EQ(connection.xcb(), nullptr);
        EXPECT_EQ(connection.atom("_NET_WM_STATE"), xcb_atom_t(XCB_ATOM_NONE));
        connection.flush();
        connection.sync();
        // Subscribing without a server still returns a handle. It is declared after the connection
        // and so destroyed before it at the end of the row.
        const X11Connection::Subscription subscription =
            connection.subscribe({XCB_KEY_PRESS}, [](const xcb_generic_event_t &) {});
        EXPECT_FALSE(connection.waitForEvent([](const xcb_generic_event_t &) { return true; },
                                             QDeadlineTimer(10000)));

        X11WindowActivation activation(connection);
        EXPECT_FALSE(activation.isConnected());
        activation.keepOnAllDesktops(0x400001);
        // Reports true even though no request can be sent, while isCompositing() below reports
        // false.
        EXPECT_TRUE(activation.activate(0x400001, true));
        EXPECT_FALSE(activation.isCompositing());
        EXPECT_EQ(activation.serverTime(), xcb_timestamp_t(XCB_CURRENT_TIME));
    }
}

} // namespace
} // namespace pelorin
