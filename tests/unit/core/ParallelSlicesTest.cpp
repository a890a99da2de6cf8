/*
 * Checks how a range is cut into slices and that the cutting still finishes on a saturated thread
 * pool. The first test records each callback's bounds and each element's visits, then walks the
 * bounds from 0 to the count; the second sums a range from inside pool threads and compares the
 * totals.
 */
#include "core/ParallelSlices.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <vector>

namespace pelorin {
namespace {

// Every element belongs to exactly one slice, the slices are consecutive and non-empty, and
// each slice runs once.
TEST(ParallelSlices, CoverTheRangeOnceInConsecutiveSlices)
{
    struct Case {
        std::size_t count;
        std::size_t slices;
        std::size_t expectedSlices;
    };
    // The slice count is clamped: 3 elements in 8 slices give 3, a request for 0 slices gives 1,
    // and an empty range gives none. 10007 in 64 leaves a remainder of 23, so those slices cannot
    // all be equal.
    for (const Case c : {Case{0, 4, 0}, Case{1, 4, 1}, Case{10, 1, 1}, Case{10, 3, 3},
                         Case{10, 10, 10}, Case{3, 8, 3}, Case{1000, 0, 1}, Case{10007, 64, 64}}) {
        std::vector<std::atomic<int>> visits(c.count);
        std::mutex mutex;
        std::set<std::size_t> slicesSeen;
        std::vector<std::pair<std::size_t, std::size_t>> bounds(c.expectedSlices);
        inParallelSlices(c.count, c.slices,
                         [&](std::size_t slice, std::size_t begin, std::size_t end) {
                             {
                                 // Slices may run on several threads; the lock guards the set and
                                 // the bounds, while the atomic visit counters need none.
                                 const std::lock_guard lock(mutex);
                                 EXPECT_TRUE(slicesSeen.insert(slice).second)
                                     << "slice " << slice << " ran twice";
                                 // Checked before the write, since a surplus slice would index
                                 // past the vector. The assertion leaves only this callback, not
                                 // the test.
                                 ASSERT_LT(slice, bounds.size());
                                 bounds[slice] = {begin, end};
                             }
                             for (std::size_t i = begin; i < end; ++i)
                                 ++visits[i];
                         });
        EXPECT_EQ(slicesSeen.size(), c.expectedSlices) << c.count << "/" << c.slices;
        // Each slice must begin where the previous one ended. For an empty range the loop does not
        // run and 0 equals the count.
        std::size_t expectedBegin = 0;
        for (const auto &[begin, end] : bounds) {
            EXPECT_EQ(begin, expectedBegin);
            EXPECT_LT(begin, end);
            expectedBegin = end;
        }
        EXPECT_EQ(expectedBegin, c.count);
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(visits[i], 1) << i;
    }
}

// Callers that are themselves pool threads, with every pool thread busy, still finish: the
// calling thread does the work a helper cannot start for.
TEST(ParallelSlices, FinishWhenThePoolIsFull)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    std::vector<QFuture<std::size_t>> callers;
    // Twice as many callers as threads, so callers occupy the whole pool while others still queue.
    for (int i = 0; i < pool->maxThreadCount() * 2; ++i) {
        callers.push_back(QtConcurrent::run(pool, [] {
            // The callback refers to this local, so the call may not return before its last slice
            // is done.
            std::atomic<std::size_t> total = 0;
            inParallelSlices(5000, 16, [&](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t k = begin; k < end; ++k)
                    total += k;
            });
            return total.load();
        }));
    }
    for (QFuture<std::size_t> &caller : callers)
        EXPECT_EQ(caller.result(), std::size_t(5000 * 4999 / 2));
}

} // namespace
} // namespace pelorin
