#include "core/hotkey/GatedHotkeyService.h"

#include "FakeHotkeyService.h"
#include "core/hotkey/FallbackHotkeyService.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::FakeHotkeyService;
using State = HotkeyStatus::State;

// The gate's question, answered when the test says.
struct Question {
    GatedHotkeyService::Check check()
    {
        return [this](GatedHotkeyService::Answer answer) {
            ++asked;
            this->answer = std::move(answer);
        };
    }
    int asked = 0;
    GatedHotkeyService::Answer answer;
};

TEST(GatedHotkeyService, RegistrationsWaitForTheAnswerThenGoToTheRoute)
{
    Question question;
    auto owned = std::make_unique<FakeHotkeyService>();
    FakeHotkeyService &route = *owned;
    route.registeredStatus = {State::pending};
    GatedHotkeyService gated(std::move(owned), question.check());
    std::vector<HotkeyStatus> told;
    gated.setStatusHandler([&](HotkeyRef, const HotkeyStatus &status) { told.push_back(status); });

    const std::optional<HotkeyRef> hotkey = gated.registerHotkey(49, 0x1800, {});
    ASSERT_TRUE(hotkey);
    gated.registerHotkey(40, 0x1800, {}); // asked once for both
    EXPECT_EQ(question.asked, 1);
    EXPECT_EQ(gated.status(*hotkey).state, State::pending);
    EXPECT_TRUE(route.hotkeys.empty());

    question.answer(true, {});
    EXPECT_EQ(route.hotkeys.size(), 2u);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].state, State::pending);
    route.announce({State::live});
    EXPECT_EQ(gated.status(*hotkey).state, State::live);
    EXPECT_EQ(told.back().state, State::live);

    // Once open, a registration goes straight through.
    gated.unregisterHotkey(*hotkey);
    EXPECT_EQ(route.hotkeys.size(), 1u);
    EXPECT_TRUE(gated.registerHotkey(49, 0x1800, {}));
    EXPECT_EQ(route.hotkeys.size(), 2u);
    EXPECT_EQ(question.asked, 1);
}

TEST(GatedHotkeyService, ClosedTheNextRouteTakesOver)
{
    Question question;
    auto portal = std::make_unique<FakeHotkeyService>();
    FakeHotkeyService &gatedRoute = *portal;
    auto fallback = std::make_unique<FakeHotkeyService>();
    FakeHotkeyService &nextRoute = *fallback;
    std::vector<std::unique_ptr<HotkeyService>> routes;
    routes.push_back(std::make_unique<GatedHotkeyService>(std::move(portal), question.check()));
    routes.push_back(std::move(fallback));
    FallbackHotkeyService service(std::move(routes));

    const std::optional<HotkeyRef> hotkey = service.registerHotkey(49, 0x1800, {});
    ASSERT_TRUE(hotkey);
    EXPECT_EQ(service.status(*hotkey).state, State::pending);
    question.answer(false, QStringLiteral("GNOME Shell 43 has no global shortcuts portal"));
    EXPECT_TRUE(gatedRoute.hotkeys.empty());
    EXPECT_EQ(service.currentIndex(), 1u);
    EXPECT_EQ(nextRoute.hotkeys.size(), 1u);
    EXPECT_EQ(service.status(*hotkey).state, State::live);
}

TEST(GatedHotkeyService, AnAnswerAfterTheServiceWentIsDropped)
{
    Question question;
    {
        GatedHotkeyService gated(std::make_unique<FakeHotkeyService>(), question.check());
        gated.registerHotkey(49, 0x1800, {});
    }
    question.answer(true, {});
    SUCCEED();
}

} // namespace
} // namespace pelorin
