/*
 * Runs the X11 global hotkey code against a private Xvfb server and presses keys on it from
 * outside the process. A typical test builds an X11Connection, an X11HotkeyService on it and a
 * GlobalHotkey on that, registers a combination whose callback counts presses, then sends keys and
 * runs the Qt event loop until the count is reached. The fixture's tests share one server, so
 * keyboard state that a test changes has to be put back. Conflicts are staged with more
 * connections to the same display, because the server settles grabs between clients. The last two
 * tests need no server and cover a service without a connection.
 */
#include "platform/linux/x11/X11HotkeyService.h"

#include "core/hotkey/GlobalHotkey.h"
#include "platform/linux/x11/X11Connection.h"
#include "support/RecordingLogSink.h"
#include "support/ScopedEnvironment.h"
#include "support/XvfbServer.h"

#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb_keysyms.h>

namespace pelorin {
namespace {

using test::XvfbServer;

constexpr quint32 tabKeysym = 0xff09;

// Another X client that grabs one exact key and modifier state on the root window.
class RawGrab {
public:
    // The grab is sent as a checked request and waited for, so granted() has its final answer as
    // soon as the constructor returns.
    RawGrab(const QString &display, quint32 keysym, quint16 modifiers)
        : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        // A grab on the root window catches the key wherever the focus is; the first screen is
        // taken.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection_);
        // The library allocates this list and the caller frees it. A keysym can sit on several
        // keycodes, of which the first is used; a null list leaves keycode 0.
        xcb_keycode_t *keycodes = xcb_key_symbols_get_keycode(symbols, keysym);
        keycode_ = keycodes ? keycodes[0] : 0;
        std::free(keycodes);
        xcb_key_symbols_free(symbols);
        modifiers_ = modifiers;
        // Blocks until the server has answered. Null means the grab was made; an error, such as
        // BadAccess when another client holds this key and modifier state, means it was refused.
        // The error is the caller's to free.
        xcb_generic_error_t *error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers_, keycode_,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        granted_ = error == nullptr;
        std::free(error);
    }
    // The server drops a client's grabs when its connection closes, so the grab lasts exactly as
    // long as this object.
    ~RawGrab() { xcb_disconnect(connection_); }

    bool granted() const { return granted_; }

private:
    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
    xcb_keycode_t keycode_ = 0;
    quint16 modifiers_ = 0;
    bool granted_ = false;
};

// Holds one Xvfb server for the whole suite. A null server means that there is nothing to test on,
// and SetUp turns that into a skip.
class X11HotkeyServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!XvfbServer::isAvailable())
            return;
        server = new XvfbServer;
        // A server that is installed but fails to start counts as a failure, unlike one that is
        // not installed. The pointer goes back to null either way, so that no test talks to a dead
        // server.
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
        if (!server)
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }

    static QString display() { return server->display(); }

    static XvfbServer *server;
};

XvfbServer *X11HotkeyServiceTest::server = nullptr;

TEST_F(X11HotkeyServiceTest, APressReachesTheRegisteredComboOncePerPress)
{
    // The combos use macOS virtual key codes, the keys are xdotool names: 49 is Space, 96 is F5
    // and 0 is A. Command is expected on Super, and the last case has no modifier at all. A lock
    // key is pressed before and after its combination, so the lock is off again for the second
    // round and the next case.
    const struct {
        HotkeyCombo combo;
        QStringList keys;
    } cases[] = {
        {HotkeyCombo::defaultCombo(), {QStringLiteral("alt+Tab")}},
        // The locks do not matter.
        {HotkeyCombo::defaultCombo(),
         {QStringLiteral("Caps_Lock"), QStringLiteral("alt+Tab"), QStringLiteral("Caps_Lock")}},
        {HotkeyCombo::defaultCombo(),
         {QStringLiteral("Num_Lock"), QStringLiteral("alt+Tab"), QStringLiteral("Num_Lock")}},
        {{49, CarbonModifier::command}, {QStringLiteral("super+space")}},
        {{96, CarbonModifier::shift | CarbonModifier::control}, {QStringLiteral("ctrl+shift+F5")}},
        {{0, 0}, {QStringLiteral("a")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys.join(u' ').toStdString());
        // Built anew for each case, so the previous grab is gone before the next registration;
        // three of the cases use the same combination.
        X11Connection connection(display());
        X11HotkeyService service(connection);
        GlobalHotkey hotkey(service);
        int presses = 0;
        ASSERT_TRUE(hotkey.registerCombo(c.combo, [&] { ++presses; }));

        ASSERT_EQ(server->pressKeys(c.keys), 0);
        // The callback runs from the event loop, which qWaitFor keeps turning. Ten seconds is only
        // the upper limit; the wait ends as soon as the count matches.
        EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 10000));
        ASSERT_EQ(server->pressKeys(c.keys), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 2; }, 10000));
        // Leaves time for a surplus callback to arrive, which the wait for exactly 2 would not
        // have noticed.
        QTest::qWait(100);
        EXPECT_EQ(presses, 2);
    }
}

TEST_F(X11HotkeyServiceTest, OtherCombinationsDoNotReachIt)
{
    X11Connection connection(display());
    X11HotkeyService service(connection);
    GlobalHotkey hotkey(service);
    int presses = 0;
    ASSERT_TRUE(hotkey.registerCombo(HotkeyCombo::defaultCombo(), [&] { ++presses; }));
    // Against Alt+Tab, the first of these lacks the modifier and the other two each add one, so a
    // grab or comparison that ignores extra modifiers would be caught.
    ASSERT_EQ(server->pressKeys({QStringLiteral("Tab"), QStringLiteral("ctrl+alt+Tab"),
                                 QStringLiteral("alt+shift+Tab")}),
              0);
    // A last press that does match shows every earlier event has been read.
    ASSERT_EQ(server->pressKeys({QStringLiteral("alt+Tab")}), 0);
    // Waits for at least one press, so that a wrongly counted extra one ends the wait too and is
    // then reported by the exact check below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses >= 1; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(presses, 1);
}

// The hold of 1.2 seconds has to outlast the server's repeat delay; without repeats the test would
// pass without having tried anything.
TEST_F(X11HotkeyServiceTest, HoldingTheKeysDownIsOnePress)
{
    X11Connection connection(display());
    X11HotkeyService service(connection);
    GlobalHotkey hotkey(service);
    int presses = 0;
    ASSERT_TRUE(hotkey.registerCombo(HotkeyCombo::defaultCombo(), [&] { ++presses; }));
    // The server repeats a held key as release-press pairs; those are not new presses.
    ASSERT_EQ(
        server->run(QStringLiteral("xdotool"),
                    {QStringLiteral("keydown"), QStringLiteral("alt+Tab"), QStringLiteral("sleep"),
                     QStringLiteral("1.2"), QStringLiteral("keyup"), QStringLiteral("alt+Tab")}),
        0);
    // A fresh press after the release must count again, so the total is 2: one for the whole hold
    // and one for this.
    ASSERT_EQ(server->pressKeys({QStringLiteral("alt+Tab")}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses >= 2; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(presses, 2);
}

TEST_F(X11HotkeyServiceTest, AKeyboardLayoutChangeMovesTheGrabWithTheKey)
{
    // The fixture does not check for this tool, so the test does it itself.
    if (QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
        GTEST_SKIP() << "setxkbmap is not installed";
    X11Connection connection(display());
    X11HotkeyService service(connection);
    GlobalHotkey hotkey(service);
    int presses = 0;
    ASSERT_TRUE(hotkey.registerCombo({16, CarbonModifier::control}, [&] { ++presses; })); // Y
    // The German layout swaps Y and Z.
    ASSERT_EQ(server->run(QStringLiteral("setxkbmap"), {QStringLiteral("de")}), 0);
    // The service regrabs once the main loop has read the mapping change.
    QTest::qWait(500);
    // The key that gives y now has another keycode than the one grabbed at registration, so this
    // press counts only if the grab has moved.
    ASSERT_EQ(server->pressKeys({QStringLiteral("ctrl+y")}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 10000));
    // Ctrl+Z is on the old key of Y now.
    ASSERT_EQ(server->pressKeys({QStringLiteral("ctrl+z"), QStringLiteral("ctrl+y")}), 0);
    // If the old keycode were still grabbed, Ctrl+Z would count as well and the total would be 3.
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 2; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(presses, 2);
    // The server outlives this test, so the us layout is restored for the tests that follow.
    EXPECT_EQ(server->run(QStringLiteral("setxkbmap"), {QStringLiteral("us")}), 0);
}

TEST_F(X11HotkeyServiceTest, ACombinationAnotherClientHoldsIsRefused)
{
    // Each service gets its own connection and so is a client of its own to the server. That
    // matters because a client may repeat its own grab, while a grab held by another client is
    // refused.
    X11Connection holderConnection(display());
    X11HotkeyService holder(holderConnection);
    GlobalHotkey held(holder);
    // Registering the same combination again replaces the registration.
    ASSERT_TRUE(held.registerCombo(HotkeyCombo::defaultCombo(), [] {}));
    ASSERT_TRUE(held.registerCombo(HotkeyCombo::defaultCombo(), [] {}));

    X11Connection connection(display());
    X11HotkeyService service(connection);
    GlobalHotkey hotkey(service);
    // A refusal must leave no trace: the hotkey is neither registered nor does it keep the handler
    // it was given.
    EXPECT_FALSE(hotkey.registerCombo(HotkeyCombo::defaultCombo(), [] {}));
    EXPECT_FALSE(hotkey.isRegistered());
    EXPECT_FALSE(hotkey.hasHandler());

    // Unregistering releases the grab: now this client can take it.
    held.unregister();
    // The grab changes hands twice, which shows that unregister() frees it on the server for
    // either client and that the loser of a refusal can try again later.
    EXPECT_TRUE(hotkey.registerCombo(HotkeyCombo::defaultCombo(), [] {}));
    EXPECT_FALSE(held.registerCombo(HotkeyCombo::defaultCombo(), [] {}));
    hotkey.unregister();
    EXPECT_TRUE(held.registerCombo(HotkeyCombo::defaultCombo(), [] {}));
}

TEST_F(X11HotkeyServiceTest, APartlyRefusedCombinationLeavesNothingGrabbed)
{
    // Another client holds only Alt+NumLock+Tab; the plain Alt+Tab grab would succeed.
    auto other = std::make_unique<RawGrab>(display(), tabKeysym, XCB_MOD_MASK_1 | XCB_MOD_MASK_2);
    // Without this grab in place, the refusal expected below would prove nothing.
    ASSERT_TRUE(other->granted());
    {
        X11Connection connection(display());
        X11HotkeyService service(connection);
        GlobalHotkey hotkey(service);
        EXPECT_FALSE(hotkey.registerCombo(HotkeyCombo::defaultCombo(), [] {}));
        // Nothing of the refused combination stays grabbed while this client lives.
        RawGrab plain(display(), tabKeysym, XCB_MOD_MASK_1);
        // The refused hotkey is still in scope here, so the grab can only be free because
        // registerCombo() undid the part that had succeeded, not because a destructor ran.
        EXPECT_TRUE(plain.granted());
    }
}

TEST_F(X11HotkeyServiceTest, DestructionReleasesTheGrab)
{
    // The connection may close with the service, or stay open for the process's other users.
    X11Connection shared(display());
    // In the round where the connection stays open, the service sits on the shared connection, so
    // the server has no disconnect to clean up after. The grab then has to be released explicitly
    // when the hotkey and the service are destroyed.
    for (const bool connectionStaysOpen : {false, true}) {
        SCOPED_TRACE(connectionStaysOpen ? "connection stays open" : "connection closes");
        {
            X11Connection own(display());
            X11HotkeyService service(connectionStaysOpen ? shared : own);
            GlobalHotkey hotkey(service);
            ASSERT_TRUE(hotkey.registerCombo({0, CarbonModifier::control}, [] {}));
        }
        // A different client checks the result, since the server would let the former holder grab
        // the key again even if the old grab were still there.
        X11Connection connection(display());
        X11HotkeyService service(connection);
        GlobalHotkey hotkey(service);
        EXPECT_TRUE(hotkey.registerCombo({0, CarbonModifier::control}, [] {}));
    }
}

TEST_F(X11HotkeyServiceTest, KeysOutsideTheKeyboardAreRefused)
{
    X11Connection connection(display());
    X11HotkeyService service(connection);
    GlobalHotkey hotkey(service);
    // 10 is a key code without a keysym, and 4294967295 is the largest quint32, far past any key
    // code; both must be refused rather than looked up blindly.
    EXPECT_FALSE(hotkey.registerCombo({10, 0}, [] {}));
    EXPECT_FALSE(hotkey.registerCombo({4294967295u, CarbonModifier::option}, [] {}));
}

TEST(X11HotkeyServiceWithoutX11, WaylandOnlySessionRefusesAndSaysWhy)
{
    test::ScopedEnvironment environment;
    environment.unset("DISPLAY");
    environment.set("WAYLAND_DISPLAY", "wayland-0");
    test::RecordingLogSink log;
    // No display is named, so the environment decides. It has to be set up before this line, and
    // the log sink has to exist before anything can report an error.
    X11Connection connection;
    X11HotkeyService service(connection);
    EXPECT_FALSE(service.isConnected());
    GlobalHotkey hotkey(service);
    EXPECT_FALSE(hotkey.registerCombo(HotkeyCombo::defaultCombo(), [] {}));
    const QString why = QStringLiteral("this is a Wayland session without X11; global hotkeys "
                                       "through the desktop portal are not supported yet");
    EXPECT_EQ(service.unavailableReason(), why);
    // The application has no other place to say it than its log.
    const QList<test::LogRecord> errors =
        log.records(QStringLiteral("pelorin.hotkey"), LogLevel::error);
    // Connecting and the refused registration together log one error, not one each. It is asserted
    // because first() needs a non-empty list.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().text.contains(why)) << errors.first();
}

TEST(X11HotkeyServiceWithoutX11, AnUnreachableDisplayRefuses)
{
    // Naming a display that nothing is expected to serve gives a different reason than the Wayland
    // case, one that includes the display's name.
    X11Connection connection(QStringLiteral(":4093"));
    X11HotkeyService service(connection);
    EXPECT_FALSE(service.isConnected());
    EXPECT_EQ(service.unavailableReason(), QStringLiteral("cannot connect to X11 display :4093"));
    GlobalHotkey hotkey(service);
    EXPECT_FALSE(hotkey.registerCombo(HotkeyCombo::defaultCombo(), [] {}));
}

} // namespace
} // namespace pelorin
