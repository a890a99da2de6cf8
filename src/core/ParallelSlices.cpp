#include "core/ParallelSlices.h"

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>

namespace pelorin::detail {

// The calling thread works too, and the helpers take slices as they come free: a helper the
// pool starts late, or never while it is busy, costs no time. (A QtConcurrent map gives up on
// a second thread when the pool looks busy at its start, as it does right after an earlier
// map, and then runs every slice on one thread.)
void runSlices(std::size_t slices, const std::function<void(std::size_t)> &run)
{
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
        std::size_t slices = 0;
        const std::function<void(std::size_t)> *run = nullptr;

        void takeSlices()
        {
            // `run` is used only for a slice taken in time, so the caller, which waits for
            // every slice, still holds it; the shared state outlives a late helper.
            for (std::size_t slice = next++; slice < slices; slice = next++) {
                (*run)(slice);
                if (++done == slices)
                    done.notify_all();
            }
        }
    };
    const auto shared = std::make_shared<Shared>();
    shared->slices = slices;
    shared->run = &run;

    const auto threads = std::size_t(std::max(QThread::idealThreadCount(), 1));
    const std::size_t helpers = std::min(slices, threads) - 1;
    for (std::size_t i = 0; i < helpers; ++i)
        QThreadPool::globalInstance()->start([shared] { shared->takeSlices(); });
    shared->takeSlices();
    for (std::size_t done = shared->done; done < slices; done = shared->done)
        shared->done.wait(done);
}

} // namespace pelorin::detail
