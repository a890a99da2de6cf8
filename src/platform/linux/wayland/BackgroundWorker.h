#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace pelorin {

// One thread of its own for requests that wait on another process, so the caller's thread never
// does. Jobs run one at a time; a job posted while another still waits to start replaces it:
// of two raises asked in quick succession only the later matters. Each job bounds its own waits.
class BackgroundWorker {
public:
    BackgroundWorker() = default;
    // Drops a job that has not started and waits for the running one, which ends by its deadline.
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker &) = delete;
    BackgroundWorker &operator=(const BackgroundWorker &) = delete;

    void post(std::function<void()> job);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> next_;
    bool stopping_ = false;
    std::thread thread_; // started with the first job
};

} // namespace pelorin
