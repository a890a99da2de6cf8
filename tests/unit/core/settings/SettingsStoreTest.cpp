/*
 * Runs the settings store against a real settings file in a temporary folder and a fake login item
 * service. The hotkey is kept in the file, so tests reopen the file to see what a later launch
 * would read. The launch-at-login switch is not read from there: a new store takes it from the
 * service's status. The platform defaults are checked first because the store falls back to them
 * when no usable hotkey is stored.
 */
#include "core/settings/SettingsStore.h"
#include "support/FakeLoginItems.h"

#include "core/PlatformDefaults.h"
#include "core/host/LoginItems.h"
#include "platform/linux/desktop/LinuxUserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace pelorin {
namespace {

using test::FakeLoginItems;

TEST(PlatformDefaults, TheHotkeyIsOptionTabOnMacOSAndCtrlAltSpaceOnLinux)
{
    EXPECT_EQ(PlatformDefaults::macOS().hotkey, HotkeyCombo::defaultCombo());
    // The modifiers 0x1800 are control and option together, which is why the display string on the
    // next line shows both signs before Space.
    EXPECT_EQ(PlatformDefaults::linuxDesktop().hotkey, (HotkeyCombo{49, 0x1800}));
    EXPECT_EQ(PlatformDefaults::linuxDesktop().hotkey.displayString(), QStringLiteral("⌃⌥Space"));
    // Comparing addresses shows that current() returns the Linux defaults object itself, so this
    // expectation holds only in a Linux build.
    EXPECT_EQ(&PlatformDefaults::current(), &PlatformDefaults::linuxDesktop());
}

// GoogleTest builds a new fixture for each test, so no test sees another's settings file or
// recorded login calls.
class SettingsStoreTest : public ::testing::Test {
protected:
    QString settingsFile() const { return dir.filePath(QStringLiteral("Pelorin.conf")); }
    // Each call opens the same path through a new object. A second call therefore stands for a
    // later launch and sees only what has reached the file.
    std::unique_ptr<LinuxUserDefaults> openDefaults() const
    {
        return std::make_unique<LinuxUserDefaults>(settingsFile());
    }

    // Deletes the folder and the settings file in it when the fixture is destroyed.
    QTemporaryDir dir;
    FakeLoginItems loginItems;
};

TEST_F(SettingsStoreTest, FirstLaunchUsesThePlatformDefaultAndWritesNothing)
{
    auto defaults = openDefaults();
    SettingsStore store(*defaults, loginItems);
    // Ctrl+Alt+Space: Alt+Tab, the macOS default, belongs to the window manager here.
    EXPECT_EQ(store.hotkey(), (HotkeyCombo{49, CarbonModifier::control | CarbonModifier::option}));
    EXPECT_EQ(store.hotkey(), PlatformDefaults::current().hotkey);
    EXPECT_FALSE(store.launchAtLogin());
    EXPECT_FALSE(defaults->dataForKey(SettingsStore::hotkeyKey).has_value());
    // Stronger than the missing key above: merely opening the defaults and reading from them must
    // not create a file either.
    EXPECT_FALSE(QFile::exists(settingsFile()));
    // Starting up may ask for the status, but must not register or unregister anything.
    EXPECT_TRUE(loginItems.calls.isEmpty());
}

TEST_F(SettingsStoreTest, ReadsTheStoredHotkeyOrFallsBackSilently)
{
    // Only the first value is complete and in range. The third lacks its modifiers, and the last
    // has a key code of 2^32, which would become 0 if cut to 32 bits instead of being refused.
    const struct {
        QByteArray stored;
        HotkeyCombo expected;
    } cases[] = {
        {R"({"keyCode":49,"carbonModifiers":256})", {49, 256}},
        {"not json", PlatformDefaults::current().hotkey},
        {R"({"keyCode":49})", PlatformDefaults::current().hotkey},
        {R"({"keyCode":4294967296,"carbonModifiers":256})", PlatformDefaults::current().hotkey},
    };
    for (const auto &c : cases) {
        auto defaults = openDefaults();
        defaults->setData(SettingsStore::hotkeyKey, c.stored);
        SettingsStore store(*defaults, loginItems);
        EXPECT_EQ(store.hotkey(), c.expected) << c.stored.constData();
        // An unreadable value stays until an assignment replaces it.
        EXPECT_EQ(defaults->dataForKey(SettingsStore::hotkeyKey), c.stored);
    }
    // Text where bytes belong is not a stored hotkey either.
    auto defaults = openDefaults();
    // The text is the same JSON that the first case accepts as bytes, so only the stored type can
    // cause the fallback.
    defaults->setString(SettingsStore::hotkeyKey,
                        QStringLiteral(R"({"keyCode":49,"carbonModifiers":256})"));
    EXPECT_EQ(SettingsStore(*defaults, loginItems).hotkey(), PlatformDefaults::current().hotkey);
}

TEST_F(SettingsStoreTest, AnAssignedHotkeyIsToldAndReadBackByASecondStore)
{
    {
        // The inner scope destroys the first store and its defaults before the file is reopened,
        // so the value read below cannot come from their memory.
        auto defaults = openDefaults();
        SettingsStore store(*defaults, loginItems);
        QSignalSpy spy(&store, &SettingsStore::hotkeyChanged);
        store.setHotkey({96, 0x0300});
        ASSERT_EQ(spy.size(), 1);
        EXPECT_EQ(spy.at(0).at(0).value<HotkeyCombo>(), (HotkeyCombo{96, 0x0300}));
        // Assigning the same value again still tells observers and writes.
        defaults->removeObjectForKey(SettingsStore::hotkeyKey);
        // The key was removed just before, so it can only be back if this call wrote it. A
        // shortcut for equal values would leave it missing and the spy at one signal.
        store.setHotkey({96, 0x0300});
        EXPECT_EQ(spy.size(), 2);
        EXPECT_TRUE(defaults->dataForKey(SettingsStore::hotkeyKey).has_value());
    }
    // Views bound through the property system see the same value.
    auto reopened = openDefaults();
    SettingsStore second(*reopened, loginItems);
    // An unknown property name yields an invalid QVariant and thus a default HotkeyCombo, so this
    // also fails if the property is renamed.
    EXPECT_EQ(second.property("hotkey").value<HotkeyCombo>(), (HotkeyCombo{96, 0x0300}));
    EXPECT_EQ(SettingsStore(*reopened, loginItems).hotkey(), (HotkeyCombo{96, 0x0300}));
}

TEST_F(SettingsStoreTest, LaunchAtLoginIsOnOnlyWhenTheServiceSaysEnabled)
{
    // Requires approval counts as off: the user has asked for it, but the system would not start
    // the program yet.
    const struct {
        LoginItemStatus status;
        bool expected;
    } cases[] = {
        {LoginItemStatus::notRegistered, false},
        {LoginItemStatus::enabled, true},
        {LoginItemStatus::requiresApproval, false},
        {LoginItemStatus::notFound, false},
    };
    auto defaults = openDefaults();
    for (const auto &c : cases) {
        loginItems.currentStatus = c.status;
        // A new store for each status, over the same defaults, shows that the answer follows the
        // service and not a saved value.
        EXPECT_EQ(SettingsStore(*defaults, loginItems).launchAtLogin(), c.expected)
            << int(c.status);
    }
    EXPECT_TRUE(loginItems.calls.isEmpty());
}

TEST_F(SettingsStoreTest, TheSwitchRegistersAndUnregistersAtOnce)
{
    auto defaults = openDefaults();
    SettingsStore store(*defaults, loginItems);
    QSignalSpy spy(&store, &SettingsStore::launchAtLoginChanged);
    store.setLaunchAtLogin(true);
    EXPECT_EQ(loginItems.currentStatus, LoginItemStatus::enabled);
    store.setLaunchAtLogin(false);
    EXPECT_EQ(loginItems.currentStatus, LoginItemStatus::notRegistered);
    // The fake records the requested state of each call, so this checks both the order and that
    // nothing was asked twice.
    EXPECT_EQ(loginItems.calls, (QList<bool>{true, false}));
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
    EXPECT_EQ(spy.at(1).at(0).toBool(), false);
}

TEST_F(SettingsStoreTest, ARefusedChangeKeepsTheChoiceUntilTheNextLaunch)
{
    auto defaults = openDefaults();
    // Set before the store is used, so that the registration request fails.
    loginItems.refuse = true;
    SettingsStore store(*defaults, loginItems);
    store.setLaunchAtLogin(true);
    EXPECT_TRUE(store.launchAtLogin());
    // The refused request is recorded once; the store does not retry it.
    EXPECT_EQ(loginItems.calls, QList<bool>{true});
    // A second store stands for the next launch: it asks the service again and gets off, while the
    // first store still shows the user's choice.
    EXPECT_FALSE(SettingsStore(*defaults, loginItems).launchAtLogin());
}

} // namespace
} // namespace pelorin
