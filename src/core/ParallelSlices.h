#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>

namespace pelorin {

namespace detail {
// Calls run(0) to run(slices - 1), each once, on the calling thread and on helpers from the
// shared pool; returns when all are done.
void runSlices(std::size_t slices, const std::function<void(std::size_t)> &run);
} // namespace detail

// Splits [0, count) into at most `slices` consecutive, non-empty slices of near-equal size and
// calls `work(slice, begin, end)` for each, in parallel when there is more than one; returns
// when all are done. Each call must touch only what belongs to its slice.
template <typename Work> void inParallelSlices(std::size_t count, std::size_t slices, Work work)
{
    if (count == 0)
        return;
    slices = std::clamp<std::size_t>(slices, 1, count);
    const auto run = [&](std::size_t slice) {
        work(slice, count * slice / slices, count * (slice + 1) / slices);
    };
    if (slices == 1)
        return run(0);
    detail::runSlices(slices, run);
}

// The number of slices of at most `sliceSize` that cover `count`.
constexpr std::size_t slicesOf(std::size_t count, std::size_t sliceSize)
{
    return (count + sliceSize - 1) / sliceSize;
}

} // namespace pelorin
