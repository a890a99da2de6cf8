#include "platform/linux/bridge/BridgeWindow.h"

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

} // namespace
} // namespace pelorin
