#pragma once

#include "core/browsers/TabProvider.h"

#include <QMutex>
#include <QPromise>
#include <QSemaphore>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace pelorin::test {

// A provider whose answers the test gives, when it chooses, from its own thread.
class FakeTabProvider final : public TabProvider {
public:
    explicit FakeTabProvider(BrowserKind browser, bool running = true)
        : browser_(browser)
        , running_(running)
    {
    }

    BrowserKind browser() const override { return browser_; }
    bool isRunning(const std::vector<RunningApplication> &) const override { return running_; }

    QFuture<QList<Tab>> fetchTabs() override
    {
        ++fetchCount;
        auto promise = std::make_shared<QPromise<QList<Tab>>>();
        promise->start();
        {
            const QMutexLocker lock(&mutex_);
            pending_ = promise;
        }
        asked_.release();
        return promise->future();
    }

    QFuture<ActivatedWindow> activate(const Tab &) override
    {
        return QtFuture::makeReadyFuture(ActivatedWindow{});
    }

    // Waits until the aggregator has asked for tabs.
    bool waitUntilAsked() { return asked_.tryAcquire(1, 10'000); }

    void succeed(const QList<Tab> &tabs)
    {
        complete([&](QPromise<QList<Tab>> &promise) { promise.addResult(tabs); });
    }
    void fail(const TabProviderError &error)
    {
        complete([&](QPromise<QList<Tab>> &promise) {
            promise.setException(std::make_exception_ptr(error));
        });
    }
    void failWith(std::exception_ptr exception)
    {
        complete([&](QPromise<QList<Tab>> &promise) { promise.setException(exception); });
    }
    void cancel()
    {
        complete([](QPromise<QList<Tab>> &promise) { promise.future().cancel(); });
    }

    std::atomic<int> fetchCount{0};

private:
    template <typename Action> void complete(Action action)
    {
        std::shared_ptr<QPromise<QList<Tab>>> promise;
        {
            const QMutexLocker lock(&mutex_);
            promise.swap(pending_);
        }
        ASSERT_TRUE(promise) << "the provider was not asked";
        action(*promise);
        promise->finish();
    }

    BrowserKind browser_;
    bool running_;
    QMutex mutex_;
    std::shared_ptr<QPromise<QList<Tab>>> pending_;
    QSemaphore asked_;
};

} // namespace pelorin::test
