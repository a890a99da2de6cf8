/*
 * Raises real termination signals in the test process and checks that the active watcher reports
 * each as a Qt signal carrying its number.
 */
#include "platform/linux/process/QuitSignals.h"

#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(QuitSignals, TerminationSignalsArriveAsQtSignalsAndOnlyOneWatcherTakesThem)
{
    QuitSignals watcher;
    ASSERT_TRUE(watcher.isActive());
    // A second watcher would steal the first one's pipe: it stays inactive.
    const QuitSignals second;
    EXPECT_FALSE(second.isActive());

    QSignalSpy received(&watcher, &QuitSignals::received);
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    // The watcher's signals are delivered by the event loop, which qWaitFor() keeps running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 2'000));
    EXPECT_EQ(received.at(0).at(0).toInt(), SIGTERM);
    EXPECT_EQ(received.at(1).at(0).toInt(), SIGHUP);
}

TEST(QuitSignals, AWatcherMadeAfterTheFirstIsGoneTakesTheSignals)
{
    {
        const QuitSignals first;
    }
    QuitSignals watcher;
    // Must stop here when inactive: with no handler in place, SIGINT would end the whole test
    // process.
    ASSERT_TRUE(watcher.isActive());
    QSignalSpy received(&watcher, &QuitSignals::received);
    ::raise(SIGINT);
    ASSERT_TRUE(received.wait(2'000));
    EXPECT_EQ(received.at(0).at(0).toInt(), SIGINT);
}

} // namespace
} // namespace pelorin
