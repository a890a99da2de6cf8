// The global hotkey through the real xdg-desktop-portal frontend with KDE's own backend of
// Plasma 5.27, inside headless KWin: it implements the portal's early draft.
#include "PortalFixture.h"
#include "support/HeadlessKWin.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace pelorin {
namespace {

using namespace test;

const QString kdeBackendProgram =
    QStringLiteral("/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde");
// Qt 5's Wayland platform, which KDE's backend needs to start in a Wayland session.
const QString qt5WaylandPlugin =
    QStringLiteral("/usr/lib/x86_64-linux-gnu/qt5/plugins/platforms/libqwayland-generic.so");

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
              PortalHotkeyService::liveAs(QStringLiteral("Ctrl+Alt+Space")));
    // The portal knows no application id for a program outside a sandbox: Plasma names the
    // group after the session.
    const QString component = componentOfOurs();
    EXPECT_EQ(component, QStringLiteral("/component/pelorin"));
    // Bound with the session: binding again would bind nothing there. (The backend logs its
    // calls.)
    EXPECT_FALSE(kdeBackend_.output().contains("BindShortcuts called"));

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
              PortalHotkeyService::liveAs(QStringLiteral("Ctrl+Alt+Space")));
    pressThroughKGlobalAccel(componentOfOurs());
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses_ == 1; }, 10'000));
}

} // namespace
} // namespace pelorin
