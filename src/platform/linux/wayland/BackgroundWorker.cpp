#include "platform/linux/wayland/BackgroundWorker.h"

#include <utility>

namespace pelorin {

BackgroundWorker::~BackgroundWorker()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        next_ = nullptr;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void BackgroundWorker::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(mutex_);
        next_ = std::move(job);
        if (!thread_.joinable())
            thread_ = std::thread(&BackgroundWorker::run, this);
    }
    wake_.notify_one();
}

void BackgroundWorker::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || next_ != nullptr; });
            if (stopping_)
                return;
            job = std::exchange(next_, nullptr);
        }
        job();
    }
}

} // namespace pelorin
