#include "cli/LargePageHeap.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace pelorin::cli {

void useLargePageHeap()
{
    // Address space only: each large page of it is backed when first touched.
    constexpr std::size_t reserve = std::size_t(256) << 20;
    constexpr std::uintptr_t largePage = std::uintptr_t(2) << 20;
    // Every block from the one main heap, so every block lands in the marked range: no arena per
    // thread, no mapping of its own for a large block (up to 32 MiB, glibc's limit), and freed
    // room kept for the next blocks instead of handed back and faulted in again.
    if (mallopt(M_ARENA_MAX, 1) == 0 || mallopt(M_MMAP_THRESHOLD, 32 << 20) == 0 ||
        mallopt(M_TRIM_THRESHOLD, int(2 * reserve)) == 0 || mallopt(M_TOP_PAD, int(reserve)) == 0)
        return;
    // A block larger than the heap's free top grows the heap, by the reserve as well. Held in a
    // volatile so the compiler keeps the pair of calls.
    const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void *volatile block = std::malloc(mallinfo2().keepcost + 1);
    std::free(block);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t first = (start + largePage - 1) & ~(largePage - 1);
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

} // namespace pelorin::cli
