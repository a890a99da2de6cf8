#include "core/hotkey/GlobalHotkey.h"

#include "FakeHotkeyService.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::FakeHotkeyService;

void runPendingEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

TEST(GlobalHotkey, RegistersTheComboUnderItsIdentifier)
{
    FakeHotkeyService service;
    GlobalHotkey hotkey(service);
    EXPECT_FALSE(hotkey.isRegistered());
    ASSERT_TRUE(hotkey.registerCombo({49, 0x0100}, [] {}));
    ASSERT_EQ(service.hotkeys.size(), 1u);
    const auto &registration = service.hotkeys.begin()->second;
    EXPECT_EQ(registration.keyCode, 49u);
    EXPECT_EQ(registration.carbonModifiers, 0x0100u);
    // 'PLRN' packed big-endian, id 1.
    EXPECT_EQ(registration.identifier,
              (HotkeyIdentifier{('P' << 24) | ('L' << 16) | ('R' << 8) | 'N', 1}));
    EXPECT_EQ(service.handlers.size(), 1u);
}

TEST(GlobalHotkey, RegisteringTwiceReplacesTheFirstRegistration)
{
    FakeHotkeyService service;
    GlobalHotkey hotkey(service);
    int first = 0;
    int second = 0;
    EXPECT_TRUE(hotkey.registerCombo({}, [&] { ++first; }));
    EXPECT_TRUE(hotkey.registerCombo({}, [&] { ++second; }));
    EXPECT_EQ(service.hotkeys.size(), 1u);
    EXPECT_EQ(service.handlers.size(), 1u);
    service.press();
    runPendingEvents();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(GlobalHotkey, RefusalLeavesNothingInstalled)
{
    for (const bool refuseHandler : {true, false}) {
        FakeHotkeyService service;
        service.refuseHandlers = refuseHandler;
        service.refuseHotkeys = true;
        GlobalHotkey hotkey(service);
        int presses = 0;
        EXPECT_FALSE(hotkey.registerCombo({}, [&] { ++presses; }));
        EXPECT_FALSE(hotkey.isRegistered());
        EXPECT_FALSE(hotkey.hasHandler());
        EXPECT_TRUE(service.handlers.empty());
        EXPECT_TRUE(service.hotkeys.empty());
        service.press();
        runPendingEvents();
        EXPECT_EQ(presses, 0);
    }
}

TEST(GlobalHotkey, PressRunsTheActionLaterOnTheMainThreadOncePerPress)
{
    FakeHotkeyService service;
    GlobalHotkey hotkey(service);
    int presses = 0;
    QThread *thread = nullptr;
    ASSERT_TRUE(hotkey.registerCombo({}, [&] {
        ++presses;
        thread = QThread::currentThread();
    }));
    service.press();
    // Not inside the handler: the action waits for the event loop.
    EXPECT_EQ(presses, 0);
    runPendingEvents();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    service.press();
    service.press();
    runPendingEvents();
    EXPECT_EQ(presses, 3);
}

TEST(GlobalHotkey, APressQueuedBeforeUnregisterDoesNothing)
{
    FakeHotkeyService service;
    GlobalHotkey hotkey(service);
    int presses = 0;
    ASSERT_TRUE(hotkey.registerCombo({}, [&] { ++presses; }));
    service.press();
    hotkey.unregister();
    hotkey.unregister();
    runPendingEvents();
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(service.handlers.empty());
    EXPECT_TRUE(service.hotkeys.empty());
}

TEST(GlobalHotkey, DestructionReleasesTheHotkeyAndDropsQueuedPresses)
{
    FakeHotkeyService service;
    int presses = 0;
    {
        GlobalHotkey hotkey(service);
        ASSERT_TRUE(hotkey.registerCombo({}, [&] { ++presses; }));
        service.press();
    }
    EXPECT_TRUE(service.handlers.empty());
    EXPECT_TRUE(service.hotkeys.empty());
    runPendingEvents();
    EXPECT_EQ(presses, 0);
}

TEST(GlobalHotkey, TheActionMayRegisterAgain)
{
    FakeHotkeyService service;
    GlobalHotkey hotkey(service);
    int presses = 0;
    std::function<void()> action = [&] {
        ++presses;
        EXPECT_TRUE(hotkey.registerCombo({96, 0}, action));
    };
    ASSERT_TRUE(hotkey.registerCombo({}, action));
    service.press();
    runPendingEvents();
    service.press();
    runPendingEvents();
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(service.hotkeys.begin()->second.keyCode, 96u);
}

TEST(GlobalHotkey, TellsHowALaterAnswerEndsUpForItsOwnRegistrationOnly)
{
    FakeHotkeyService service;
    service.registeredStatus = {HotkeyStatus::State::pending, {}, {}, {}};
    GlobalHotkey hotkey(service);
    std::vector<HotkeyStatus> told;
    QObject::connect(&hotkey, &GlobalHotkey::statusChanged,
                     [&](const HotkeyStatus &status) { told.push_back(status); });
    EXPECT_EQ(hotkey.status().state, HotkeyStatus::State::refused); // nothing registered
    ASSERT_TRUE(hotkey.registerCombo({49, 0x1800}, [] {}));
    EXPECT_EQ(hotkey.status().state, HotkeyStatus::State::pending);
    service.announce({HotkeyStatus::State::live, {}, {}, {}});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].state, HotkeyStatus::State::live);
    EXPECT_EQ(hotkey.status().state, HotkeyStatus::State::live);

    // An answer about a registration given up already is not ours.
    const HotkeyRef old = service.hotkeys.begin()->first;
    hotkey.unregister();
    service.statusHandler(old, {HotkeyStatus::State::refused, {}, {}, {}});
    EXPECT_EQ(told.size(), 1u);
}

} // namespace
} // namespace pelorin
