#include "platform/linux/process/IdleHeapTrim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// This process's anonymous resident memory, in KiB.
qint64 residentAnonymousKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression line(QStringLiteral("^RssAnon:\\s+(\\d+) kB"),
                                         QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

TEST(IdleHeapTrim, ABurstOfFinishedWorkTrimsOnceItIsQuiet)
{
    constexpr auto quietFor = 100ms;
    IdleHeapTrim trim(quietFor);
    // The burst lasts twice the quiet time, and the event loop does not turn during it: however
    // slowly this machine runs, no timer can fire in the middle of it. Only a wait that every
    // call restarts is still running at the end of it.
    QElapsedTimer burst;
    burst.start();
    QElapsedTimer sinceLastCall;
    while (burst.elapsed() < 2 * quietFor.count()) {
        trim.workFinished();
        sinceLastCall.start();
        QThread::msleep(10);
    }
    EXPECT_EQ(trim.trims(), 0) << "trimmed while work was still finishing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return trim.trims() == 1; }, 10'000));
    // Not before the quiet time has passed since the last call (a coarse timer may fire up to
    // 5 % early); a wait counted from the first call would have fired at once.
    EXPECT_GE(sinceLastCall.elapsed(), quietFor.count() * 9 / 10);
    QTest::qWait(2 * quietFor.count());
    EXPECT_EQ(trim.trims(), 1) << "one burst, one trim";
}

TEST(IdleHeapTrim, FreedSmallAllocationsGoBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed memory in quarantine";
#endif
    // Many small blocks, as a refresh leaves them: freed, they stay with the allocator, each
    // too small to be returned on its own. One block in the middle stays in use, so the heap's
    // top cannot simply shrink either.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 40'000; ++i) {
        blocks.emplace_back(new char[500]);
        std::fill_n(blocks.back().get(), 500, char(i));
    }
    const std::unique_ptr<char[]> kept = std::move(blocks[blocks.size() - 10]);
    blocks.clear();
    const qint64 before = residentAnonymousKiB();

    IdleHeapTrim trim(0ms);
    trim.workFinished();
    ASSERT_TRUE(QTest::qWaitFor([&] { return trim.trims() == 1; }, 10'000));
    EXPECT_LT(residentAnonymousKiB(), before - 8 * 1024)
        << "about 20 MB were freed; most of it should have left the process";
}

} // namespace
} // namespace pelorin
