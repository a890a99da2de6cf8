#include "platform/linux/bridge/BridgeWindow.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(BridgeWindowID, ReadsBackWhatItWrites)
{
    for (const BridgeWindowID id : {BridgeWindowID{1, 1}, BridgeWindowID{4'194'304, 1'073'741'824},
                                    BridgeWindowID{999'999'999'999'999, 10}}) {
        EXPECT_EQ(BridgeWindowID::parse(id.text()), id) << id.text().toStdString();
    }
    EXPECT_EQ(BridgeWindowID({41872, 7}).text(), QStringLiteral("41872.7"));
}

// Window ids other browsers answer, and anything else a tab's window identifier may hold, are not
// a bridge window.
TEST(BridgeWindowID, RefusesAnythingButTwoPositiveNumbers)
{
    for (const char *text : {"", "7", "41872.", ".7", "41872.7.1", "41872,7", "-41872.7",
                             "41872.-7", "+41872.7", "41872.07", "0.7", "41872.0", "4.2E+1",
                             " 41872.7", "41872.7 ", "1000000000000000.7", "41872.١"}) {
        EXPECT_EQ(BridgeWindowID::parse(QString::fromUtf8(text)), std::nullopt) << text;
    }
}

// What a state of the extension's listing says, as far as it is of its type and sane; a tab is
// never lost for a state it cannot read.
TEST(BridgeTab, ReadsItsStatesAndLeavesWhatItCannotReadAtTheDefault)
{
    const qint64 time = 1'767'225'600'000;
    const QJsonObject base{{"id", 7}, {"title", "T"}, {"url", "https://t.test/"}};
    const auto with = [&base](std::initializer_list<std::pair<const char *, QJsonValue>> fields) {
        QJsonObject tab = base;
        for (const auto &[key, value] : fields)
            tab.insert(QLatin1StringView(key), value);
        return tab;
    };
    const struct {
        const char *name;
        QJsonObject tab;
        bool active, audible, muted, pinned;
        std::optional<qint64> lastAccessed;
    } cases[] = {
        {"an ordinary tab: no state written", base, false, false, false, false, std::nullopt},
        {"every state",
         with({{"active", true},
               {"audible", true},
               {"muted", true},
               {"pinned", true},
               {"lastAccessed", double(time)}}),
         true, true, true, true, time},
        {"false written out", with({{"audible", false}, {"muted", false}, {"pinned", false}}),
         false, false, false, false, std::nullopt},
        {"flags of other types",
         with({{"active", 1}, {"audible", "true"}, {"muted", QJsonArray{true}}, {"pinned", 1.0}}),
         false, false, false, false, std::nullopt},
        {"a time of 0", with({{"lastAccessed", 0}}), false, false, false, false, 0},
        {"a negative time", with({{"lastAccessed", -5}}), false, false, false, false, std::nullopt},
        {"a time as text", with({{"lastAccessed", "1767225600000"}}), false, false, false, false,
         std::nullopt},
        {"a fractional time", with({{"lastAccessed", 1.5}}), false, false, false, false,
         std::nullopt},
        {"a time no double holds exactly", with({{"lastAccessed", 1e300}}), false, false, false,
         false, std::nullopt},
        {"a time that is null", with({{"lastAccessed", QJsonValue::Null}}), false, false, false,
         false, std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<BridgeTab> tab = BridgeTab::fromListing(c.tab);
        ASSERT_TRUE(tab.has_value()) << c.name;
        EXPECT_EQ(tab->id, 7) << c.name;
        EXPECT_EQ(tab->title, QStringLiteral("T")) << c.name;
        EXPECT_EQ(tab->active, c.active) << c.name;
        EXPECT_EQ(tab->audible, c.audible) << c.name;
        EXPECT_EQ(tab->muted, c.muted) << c.name;
        EXPECT_EQ(tab->pinned, c.pinned) << c.name;
        EXPECT_EQ(tab->lastAccessed, c.lastAccessed) << c.name;
    }
    EXPECT_EQ(BridgeTab::fromListing(with({{"id", "7"}})), std::nullopt) << "no usable id";
}

} // namespace
} // namespace pelorin
