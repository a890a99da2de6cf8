/*
 * Checks the hotkey recorder inside a real settings window, from click to stored combination.
 * Clicks and keys travel through the window, and everything that happens is appended to one shared
 * list, events: recording started, a beep, the combination stored, the change passed on, recording
 * ended. Comparing that list checks the order as well as the calls, while defaults.writes shows
 * what was saved. A click starts recording; a usable combination, Escape, loss of focus or
 * destruction of the window ends it.
 */
#include "ui/settings/HotkeyRecorder.h"

#include "SettingsTestWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace pelorin {
namespace {

// The modifiers default to none, so {Qt::Key_K} is K pressed alone.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

const QString prompt = QStringLiteral("Press keys…");

class HotkeyRecorderTest : public test::SettingsWindowTest {
protected:
    // The combination is put in the defaults before the window opens, so the recorder finds it as
    // stored. The writes are cleared after that, and the handlers are attached last, so both logs
    // start with what the test itself does.
    void SetUp() override
    {
        defaults.setData(SettingsStore::hotkeyKey,
                         HotkeyCombo{40, CarbonModifier::command}.toJson());
        defaults.writes.clear();
        openWindow();
        recorder().beep = [this] { events << QStringLiteral("beep"); };
        recorder().onRecordingStarted = [this] { events << QStringLiteral("started"); };
        recorder().onRecordingEnded = [this] { events << QStringLiteral("ended"); };
        QObject::connect(store.get(), &SettingsStore::hotkeyChanged,
                         [this](const HotkeyCombo &combo) {
                             events << QStringLiteral("stored ") + combo.displayString();
                         });
    }

    // Looked up on each call, so it must not be used once a test has destroyed the window.
    HotkeyRecorder &recorder() const { return view().recorder(); }

    void click() { QTest::mouseClick(&recorder(), Qt::LeftButton); }
    // Through the window to the focus widget, modifiers pressed one by one first.
    void press(const Key &key) { QTest::keyClick(window->windowHandle(), key.key, key.modifiers); }
};

TEST_F(HotkeyRecorderTest, ShowsTheStoredCombinationTheLinuxWay)
{
    // Key code 40 with the command modifier, as stored by SetUp(), reads "Super+K".
    EXPECT_EQ(recorder().text(), QStringLiteral("Super+K"));
    EXPECT_FALSE(recorder().isRecording());
    // The window gives the box 200 pixels, more than the 180 it asks for by itself. A recorder
    // made on its own, without a store, starts with resetCombo.
    EXPECT_EQ(recorder().size(), QSize(200, 28));
    EXPECT_EQ(HotkeyRecorder().sizeHint(), QSize(180, 28));
    EXPECT_EQ(HotkeyRecorder().currentCombo(), resetCombo);
}

TEST_F(HotkeyRecorderTest, DisplayTextUsesQtsNamesWithSuperForCommand)
{
    using namespace CarbonModifier;
    // Modifiers are named in the order Super, Ctrl, Alt, Shift, however the flags are combined.
    // Key code 0 is a real key, A, and doesn't mean "no key". The 1 on the number pad and the 1 in
    // the top row stay distinct as "Num+1" and "1".
    const struct {
        HotkeyCombo combo;
        const char *expected;
    } cases[] = {
        {{49, control | option}, "Ctrl+Alt+Space"},
        {{48, option}, "Alt+Tab"},
        {{96, shift}, "Shift+F5"},
        {{40, command | shift}, "Super+Shift+K"},
        {{0, control | option | shift | command}, "Super+Ctrl+Alt+Shift+A"},
        {{83, control}, "Ctrl+Num+1"},
        {{18, control | shift}, "Ctrl+Shift+1"},
        // A key code no key of this keyboard has: the key table's placeholder.
        {{10, control}, "Ctrl+·"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HotkeyRecorder::displayText(c.combo), QString::fromUtf8(c.expected))
            << c.expected;
}

// From idle, through a click and the keys, to where the recorder ends up.
TEST_F(HotkeyRecorderTest, RecordingStateTable)
{
    using namespace CarbonModifier;
    const HotkeyCombo stored{40, command};
    // An empty captured means the recording was cancelled and the stored combination stays. beeps
    // counts the refused keys, each of which leaves the recorder waiting for the next one.
    const struct {
        const char *name;
        QList<Key> keys;
        std::optional<HotkeyCombo> captured;
        int beeps;
    } cases[] = {
        {"Ctrl+Alt+K",
         {{Qt::Key_K, Qt::ControlModifier | Qt::AltModifier}},
         HotkeyCombo{40, control | option},
         0},
        {"Shift+F5", {{Qt::Key_F5, Qt::ShiftModifier}}, HotkeyCombo{96, shift}, 0},
        // Shift+Tab would move the focus anywhere else.
        {"Shift+Tab", {{Qt::Key_Backtab, Qt::ShiftModifier}}, HotkeyCombo{48, shift}, 0},
        {"the current combination again", {{Qt::Key_K, Qt::MetaModifier}}, stored, 0},
        {"Ctrl+Alt+Space",
         {{Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier}},
         HotkeyCombo{49, control | option},
         0},
        {"K alone, then Alt+K",
         {{Qt::Key_K}, {Qt::Key_K, Qt::AltModifier}},
         HotkeyCombo{40, option},
         1},
        {"Tab alone, then Ctrl+Tab",
         {{Qt::Key_Tab}, {Qt::Key_Tab, Qt::ControlModifier}},
         HotkeyCombo{48, control},
         1},
        {"Escape", {{Qt::Key_Escape}}, std::nullopt, 0},
        {"Ctrl+Escape cancels too", {{Qt::Key_Escape, Qt::ControlModifier}}, std::nullopt, 0},
        {"a key without a key code",
         {{Qt::Key_Print, Qt::ControlModifier}, {Qt::Key_Escape}},
         std::nullopt,
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the start value, as the case before may have stored another. This can itself
        // log an event and a write, so both logs are cleared after it and not before.
        store->setHotkey(stored);
        events.clear();
        defaults.writes.clear();

        click();
        EXPECT_TRUE(recorder().isRecording());
        EXPECT_EQ(recorder().text(), prompt);
        for (const Key &key : c.keys)
            press(key);

        EXPECT_FALSE(recorder().isRecording());
        // Recording gives up the focus when it ends, so the next case begins with a click on an
        // idle box.
        EXPECT_FALSE(recorder().hasFocus());
        QStringList expected{QStringLiteral("started")};
        for (int i = 0; i < c.beeps; ++i)
            expected << QStringLiteral("beep");
        // On cancel the old combination must be shown again. For "K alone, then Alt+K" the
        // expected list is started, beep, stored, hotkeyChange, ended.
        const HotkeyCombo shown = c.captured.value_or(stored);
        if (c.captured) {
            // Stored first, registered second, and only then the global hotkey resumes.
            expected << QStringLiteral("stored ") + shown.displayString()
                     << QStringLiteral("hotkeyChange %1 (stored %1)").arg(shown.displayString());
        }
        expected << QStringLiteral("ended");
        EXPECT_EQ(events, expected);
        EXPECT_EQ(store->hotkey(), shown);
        EXPECT_EQ(recorder().text(), HotkeyRecorder::displayText(shown));
        // Recording the combination already in use counts as captured, so it is written once as
        // well; a cancelled recording writes nothing.
        EXPECT_EQ(defaults.writes,
                  c.captured ? QStringList{SettingsStore::hotkeyKey} : QStringList());
    }
}

TEST_F(HotkeyRecorderTest, AKeyWithoutAModifierBeepsAndKeepsRecording)
{
    click();
    press({Qt::Key_K});
    EXPECT_TRUE(recorder().isRecording());
    EXPECT_TRUE(recorder().hasFocus());
    EXPECT_EQ(recorder().text(), prompt);
    // Modifiers pressed and released on their own neither beep nor end anything.
    for (const Qt::Key modifier : {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta})
        press({modifier});
    EXPECT_TRUE(recorder().isRecording());
    // The single beep comes from K; the four modifier presses added none. A beep there would sound
    // each time someone begins a combination.
    EXPECT_EQ(events, (QStringList{QStringLiteral("started"), QStringLiteral("beep")}));
}

TEST_F(HotkeyRecorderTest, KeyboardFocusAloneDoesNotRecord)
{
    // Tab through the window until the box has the focus.
    for (int i = 0; i < 10 && !recorder().hasFocus(); ++i)
        press({Qt::Key_Tab});
    ASSERT_TRUE(recorder().hasFocus());
    EXPECT_FALSE(recorder().isRecording());
    EXPECT_EQ(recorder().text(), QStringLiteral("Super+K"));
    // Neither Space nor Return starts it.
    press({Qt::Key_Space});
    press({Qt::Key_Return});
    EXPECT_FALSE(recorder().isRecording());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(HotkeyRecorderTest, MovingTheFocusAwayEndsRecordingWithoutWriting)
{
    click();
    defaults.writes.clear();
    // The new focus widget lies in the same window, so the window stays active and only the focus
    // change can end the recording.
    view().launchAtLoginBox().setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(recorder().isRecording());
    EXPECT_EQ(recorder().text(), QStringLiteral("Super+K"));
    EXPECT_EQ(events, (QStringList{QStringLiteral("started"), QStringLiteral("ended")}));
    EXPECT_TRUE(defaults.writes.isEmpty());
}

TEST_F(HotkeyRecorderTest, DestroyingTheWindowWhileRecordingResumesTheHotkey)
{
    click();
    // The recorder is destroyed along with the window, still recording. "ended" must come even so,
    // or the global hotkey would stay paused. The events list belongs to the fixture and can still
    // be read.
    window.reset();
    EXPECT_EQ(events, (QStringList{QStringLiteral("started"), QStringLiteral("ended")}));
}

TEST_F(HotkeyRecorderTest, ASecondClickWhileRecordingStartsNothingNew)
{
    click();
    click();
    EXPECT_TRUE(recorder().isRecording());
    EXPECT_EQ(events, QStringList{QStringLiteral("started")});
}

// Keys while idle are not the recorder's: they go on to the widgets around it.
TEST_F(HotkeyRecorderTest, AKeyWhileIdleGoesToTheParent)
{
    // Only listens: returning false lets each event go on to its receiver. Installed on the
    // parent, it sees a key only if the recorder leaves it unhandled, as Qt then passes it
    // upwards.
    class KeySpy final : public QObject {
    public:
        QList<int> keys;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress)
                keys << static_cast<QKeyEvent *>(event)->key();
            return false;
        }
    } spy;
    recorder().parentWidget()->installEventFilter(&spy);
    // Key events go to the focus widget, so the box needs the focus for this check, though without
    // a click, which would start recording.
    recorder().setFocus(Qt::TabFocusReason);
    press({Qt::Key_K, Qt::ControlModifier});
    // contains() is used because the Ctrl press sent before K may reach the parent too.
    EXPECT_TRUE(spy.keys.contains(Qt::Key_K));
    EXPECT_EQ(store->hotkey(), (HotkeyCombo{40, CarbonModifier::command}));
}

} // namespace
} // namespace pelorin
