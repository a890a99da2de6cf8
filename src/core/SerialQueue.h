#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace pelorin {

// Runs its tasks one at a time, in submission order, on a thread of its own.
class SerialQueue {
public:
    SerialQueue() { pool_.setMaxThreadCount(1); }
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    // For continuations: future.then(queue.pool(), ...).
    QThreadPool *pool() { return &pool_; }

    template <typename Function> auto run(Function &&function)
    {
        return QtConcurrent::run(&pool_, std::forward<Function>(function));
    }

private:
    QThreadPool pool_;
};

} // namespace pelorin
