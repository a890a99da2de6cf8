#pragma once

// What the tests of the global hotkey through the real portal frontend share.
#include "core/hotkey/HotkeyCombo.h"
#include "platform/linux/wayland/PortalHotkeyService.h"
#include "support/BusServiceProcess.h"
#include "support/HotkeyStatusPrinter.h"

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

namespace pelorin::test {

using State = HotkeyStatus::State;

inline const QString frontendProgram = QStringLiteral("/usr/libexec/xdg-desktop-portal");
inline const QString portalName = QLatin1String(PortalHotkeyService::portalService);
inline const QString portalPath = QLatin1String(PortalHotkeyService::portalPath);

inline constexpr HotkeyCombo controlAltSpace{49, CarbonModifier::control | CarbonModifier::option};
inline constexpr HotkeyCombo controlAltP{35, CarbonModifier::control | CarbonModifier::option};
inline constexpr HotkeyIdentifier first{0x504C524E, 1};
inline constexpr HotkeyIdentifier second{0x504C524E, 2};

inline constexpr PortalHotkeyService::Deadlines testDeadlines{5'000, 10'000, 10'000};
// Well beyond any deadline of the service's: waiting longer means it hangs.
inline constexpr int settleMilliseconds = 20'000;

// The session bus's processes with a desktop's own, in the environment the portal expects.
inline QProcessEnvironment desktopEnvironment(const QString &busAddress, const QString &home)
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
// XDG_CURRENT_DESKTOP, else any that offers the interface. A backend already on the bus serves:
// it need not be activatable.
inline bool startFrontend(BusServiceProcess &frontend, QProcessEnvironment environment,
                          const QDBusConnection &bus, const QString &desktop,
                          const QString &portals)
{
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portals);
    return frontend.start(frontendProgram, {}, environment, bus, portalName);
}

// Waits, running the event loop, until the registration is no longer pending.
inline HotkeyStatus settled(const PortalHotkeyService &service, HotkeyRef hotkey)
{
    if (!QTest::qWaitFor([&] { return service.status(hotkey).state != State::pending; },
                         settleMilliseconds))
        ADD_FAILURE() << "still pending after " << settleMilliseconds << " ms";
    return service.status(hotkey);
}

} // namespace pelorin::test
