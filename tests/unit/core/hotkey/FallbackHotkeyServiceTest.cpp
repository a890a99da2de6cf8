#include "core/hotkey/FallbackHotkeyService.h"

#include "FakeHotkeyService.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::FakeHotkeyService;
using State = HotkeyStatus::State;

constexpr HotkeyIdentifier identifier{0x504C524E, 1};

// Three routes as a desktop offers them: a portal, the desktop's own service, a line the user
// writes. The test keeps pointers to decide what each answers.
struct Routes {
    Routes()
    {
        std::vector<std::unique_ptr<HotkeyService>> routes;
        for (FakeHotkeyService **route : {&portal, &desktop, &configuration}) {
            auto owned = std::make_unique<FakeHotkeyService>();
            *route = owned.get();
            routes.push_back(std::move(owned));
        }
        portal->shownRoute.name = QStringLiteral("portal");
        desktop->shownRoute.name = QStringLiteral("desktop");
        configuration->shownRoute.name = QStringLiteral("configuration");
        configuration->registeredStatus = {State::needsUser, {}, QStringLiteral("a line"), {}};
        service = std::make_unique<FallbackHotkeyService>(std::move(routes));
        service->setStatusHandler([this](HotkeyRef hotkey, const HotkeyStatus &status) {
            told.push_back({hotkey, status});
        });
    }

    FakeHotkeyService *portal = nullptr;
    FakeHotkeyService *desktop = nullptr;
    FakeHotkeyService *configuration = nullptr;
    std::unique_ptr<FallbackHotkeyService> service;
    std::vector<std::pair<HotkeyRef, HotkeyStatus>> told;
};

TEST(FallbackHotkeyService, TheFirstRouteThatServesHoldsTheHotkey)
{
    Routes routes;
    int presses = 0;
    ASSERT_TRUE(routes.service->installPressedHandler([&](HotkeyIdentifier) { ++presses; }));
    routes.portal->registeredStatus = {State::pending, {}, {}, {}};
    const std::optional<HotkeyRef> hotkey = routes.service->registerHotkey(49, 0x1800, identifier);
    ASSERT_TRUE(hotkey);
    EXPECT_EQ(routes.service->route().name, u"portal");
    EXPECT_EQ(routes.service->status(*hotkey).state, State::pending);
    EXPECT_EQ(routes.portal->hotkeys.size(), 1u);
    EXPECT_TRUE(routes.desktop->hotkeys.empty());

    // The portal's answer comes under our reference; its presses reach our handlers.
    routes.portal->announce({State::live, {}, QStringLiteral("Ctrl+Alt+Space"), {}});
    ASSERT_EQ(routes.told.size(), 1u);
    EXPECT_EQ(routes.told[0].first, *hotkey);
    EXPECT_EQ(routes.told[0].second.state, State::live);
    routes.portal->press();
    EXPECT_EQ(presses, 1);

    // A refusal is the user's to see, not a reason to try elsewhere.
    routes.portal->announce({State::refused, QStringLiteral("Spectacle"), {}, {}});
    EXPECT_EQ(routes.service->status(*hotkey).holder, u"Spectacle");
    EXPECT_EQ(routes.service->currentIndex(), 0u);

    routes.service->unregisterHotkey(*hotkey);
    EXPECT_TRUE(routes.portal->hotkeys.empty());
}

TEST(FallbackHotkeyService, AnUnavailableRouteHandsItsRegistrationsOn)
{
    struct Case {
        const char *what;
        bool portalAnswersAtOnce;
    };
    for (const Case c :
         {Case{"the portal says so at once", true}, Case{"the portal says so later", false}}) {
        SCOPED_TRACE(c.what);
        Routes routes;
        int presses = 0;
        ASSERT_TRUE(routes.service->installPressedHandler([&](HotkeyIdentifier) { ++presses; }));
        const HotkeyStatus gone{State::unavailable, {}, QStringLiteral("no portal"), {}};
        routes.portal->registeredStatus = c.portalAnswersAtOnce ? gone : HotkeyStatus{};
        const std::optional<HotkeyRef> hotkey =
            routes.service->registerHotkey(49, 0x1800, identifier);
        ASSERT_TRUE(hotkey);
        if (!c.portalAnswersAtOnce) {
            routes.portal->announce(gone);
            // Told once, with the new route's answer, under the same reference.
            ASSERT_EQ(routes.told.size(), 1u);
            EXPECT_EQ(routes.told[0].first, *hotkey);
            EXPECT_EQ(routes.told[0].second.state, State::live);
        } else {
            EXPECT_TRUE(routes.told.empty()) << "told inside registerHotkey";
        }
        EXPECT_EQ(routes.service->route().name, u"desktop");
        EXPECT_EQ(routes.service->status(*hotkey).state, State::live);
        EXPECT_TRUE(routes.portal->hotkeys.empty());
        EXPECT_TRUE(routes.portal->handlers.empty());
        ASSERT_EQ(routes.desktop->hotkeys.size(), 1u);
        EXPECT_EQ(routes.desktop->hotkeys.begin()->second.keyCode, 49u);
        EXPECT_EQ(routes.desktop->hotkeys.begin()->second.carbonModifiers, 0x1800u);

        // A late word from the route given up changes nothing.
        routes.portal->announce({State::live, {}, {}, {}});
        routes.portal->press();
        EXPECT_EQ(presses, 0);
        routes.desktop->press();
        EXPECT_EQ(presses, 1);
    }
}

TEST(FallbackHotkeyService, TheLastRouteStaysWhateverItAnswers)
{
    Routes routes;
    const HotkeyStatus gone{State::unavailable, {}, {}, {}};
    routes.portal->registeredStatus = gone;
    routes.desktop->refuseHandlers = true; // a service that cannot deliver presses
    ASSERT_TRUE(routes.service->installPressedHandler([](HotkeyIdentifier) {}));
    const std::optional<HotkeyRef> hotkey = routes.service->registerHotkey(49, 0x1800, identifier);
    ASSERT_TRUE(hotkey);
    EXPECT_EQ(routes.service->route().name, u"configuration");
    EXPECT_TRUE(routes.desktop->hotkeys.empty());
    EXPECT_EQ(routes.service->status(*hotkey).state, State::needsUser);

    // Consent asked of the user reaches the route that holds the registration.
    routes.service->bindOnRequest(*hotkey);
    EXPECT_EQ(routes.configuration->bindRequests.size(), 1u);
    routes.configuration->announce(gone);
    ASSERT_EQ(routes.told.size(), 1u);
    EXPECT_EQ(routes.told[0].second.state, State::unavailable);
    EXPECT_EQ(routes.service->route().name, u"configuration");
}

TEST(FallbackHotkeyService, ARefusalAtOnceIsNoRegistration)
{
    Routes routes;
    routes.portal->refuseHotkeys = true;
    EXPECT_FALSE(routes.service->registerHotkey(49, 0x1800, identifier));
    EXPECT_EQ(routes.service->currentIndex(), 0u);
    EXPECT_EQ(routes.service->status(1).state, State::refused);
}

} // namespace
} // namespace pelorin
