/*
 * Exercises the logging channels from the calling side: their category names, how Qt filter rules
 * switch a channel and level on, and what a recording sink receives. Filter rules belong to the
 * whole process, so a test that sets one puts the empty rules back. A sink takes effect by being
 * constructed and stops when destroyed, which is why the tests control it with scopes.
 */
#include "core/Log.h"
#include "support/RecordingLogSink.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::LogRecord;
using test::RecordingLogSink;

TEST(Log, ChannelsHaveTheirNames)
{
    EXPECT_STREQ(Log::app().name(), "pelorin.app");
    EXPECT_STREQ(Log::hotkey().name(), "pelorin.hotkey");
    EXPECT_STREQ(Log::panel().name(), "pelorin.panel");
    EXPECT_STREQ(Log::aggregator().name(), "pelorin.aggregator");
    EXPECT_STREQ(Log::provider().name(), "pelorin.provider");
    EXPECT_STREQ(Log::applescript().name(), "pelorin.applescript");
    EXPECT_EQ(&Log::app(), &Log::app()) << "a channel is created once";
}

TEST(Log, OffByDefaultAndNothingIsFormatted)
{
    QLoggingCategory::setFilterRules(QString());
    // The message argument has a side effect, so the counter stays at 0 only if PELORIN_LOG tests
    // the level before it evaluates the message.
    int formatted = 0;
    const auto message = [&] {
        ++formatted;
        return QStringLiteral("never");
    };
    for (LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::defaultLevel, LogLevel::error,
                           LogLevel::fault}) {
        EXPECT_FALSE(Log::provider().isEnabled(level)) << logLevelName(level);
        PELORIN_LOG(Log::provider(), level, message());
    }
    EXPECT_EQ(formatted, 0);
}

TEST(Log, RulesSwitchChannelsAndLevelsOn)
{
    // The rule names one level of one channel, so debug on the same channel and info on another
    // must both stay off.
    QLoggingCategory::setFilterRules(QStringLiteral("pelorin.hotkey.info=true"));
    EXPECT_TRUE(Log::hotkey().isEnabled(LogLevel::info));
    EXPECT_FALSE(Log::hotkey().isEnabled(LogLevel::debug));
    EXPECT_FALSE(Log::app().isEnabled(LogLevel::info));
    QLoggingCategory::setFilterRules(QString());
}

TEST(Log, SinkKeepsTheFiveLevelsApart)
{
    // No rule is set here; having a sink is enough for all five levels to arrive, in call order.
    RecordingLogSink sink;
    LOG_DEBUG(Log::app(), QStringLiteral("d"));
    LOG_INFO(Log::app(), QStringLiteral("i"));
    LOG_DEFAULT(Log::panel(), QStringLiteral("n"));
    LOG_ERROR(Log::aggregator(), QStringLiteral("e %1").arg(42));
    LOG_FAULT(Log::applescript(), QStringLiteral("f"));

    const QList<LogRecord> expected{
        {QStringLiteral("pelorin.app"), LogLevel::debug, QStringLiteral("d")},
        {QStringLiteral("pelorin.app"), LogLevel::info, QStringLiteral("i")},
        {QStringLiteral("pelorin.panel"), LogLevel::defaultLevel, QStringLiteral("n")},
        {QStringLiteral("pelorin.aggregator"), LogLevel::error, QStringLiteral("e 42")},
        {QStringLiteral("pelorin.applescript"), LogLevel::fault, QStringLiteral("f")},
    };
    EXPECT_EQ(sink.records(), expected);
}

TEST(Log, SinkIsRemovedWithItsOwner)
{
    {
        RecordingLogSink sink;
    }
    // The channel is off again once the sink is gone, so a sink leaves no logging enabled behind
    // it.
    EXPECT_FALSE(Log::app().isEnabled(LogLevel::info));
    RecordingLogSink outer;
    {
        RecordingLogSink inner;
        LOG_INFO(Log::app(), QStringLiteral("inner"));
        EXPECT_EQ(inner.records().size(), 1);
    }
    // Switches the channels on explicitly, so the next message does not depend on the state the
    // inner sink left.
    Log::enableAll();
    LOG_INFO(Log::app(), QStringLiteral("outer"));
    // One record, not two: the message logged while the inner sink existed went to that sink
    // alone.
    ASSERT_EQ(outer.records().size(), 1);
    EXPECT_EQ(outer.records().first().text, QStringLiteral("outer"));
}

} // namespace
} // namespace pelorin
