// The native host against clients that misbehave: how long an honest listing takes beside them,
// and what the host's memory comes to. The real pelorin-bridge, the benchmark playing its browser
// (answering every request in order with a listing of 1,000 tabs, some 260 KB, as the extension
// does) and every client.
#include "bridge/NativeHost.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "platform/linux/bridge/UnixSocket.h"
#include "support/FakeBrowser.h"
#include "support/ProcessMemory.h"
#include "support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace pelorin {
namespace {

QJsonArray listingOf(int tabs)
{
    QJsonArray list;
    for (int i = 0; i < tabs; ++i) {
        list.append(
            QJsonObject{{"id", i + 1},
                        {"title", QString(100, u't')},
                        {"url", QStringLiteral("https://example.test/") + QString(100, u'u')},
                        {"active", i == 0}});
    }
    return {QJsonObject{{"id", 1}, {"focusedAt", 1}, {"tabs", list}}};
}

QByteArray frameOf(const QJsonObject &request)
{
    return *BridgeFrame::encode(request, BridgeFrame::maximumRequest);
}

using test::processMemoryKiB;

// A host in a runtime folder of its own; the benchmark answers its browser requests.
class Host {
public:
    Host()
    {
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment_.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        browser_ = std::make_unique<test::FakeBrowser>(QStringLiteral(PELORIN_BRIDGE),
                                                       QStringLiteral("chromium"));
        browser_->waitForSocket();
        browser_->nextRequest(); // hello
    }

    test::FakeBrowser &browser() { return *browser_; }
    QString socketPath() const { return browser_->socketPath(); }

    // One listing through BrowserBridge, answering every request that comes meanwhile.
    bool listOnce(const QJsonArray &windows)
    {
        const BrowserBridge bridge(BrowserKind::chromium, std::chrono::seconds(60));
        auto listing = QtConcurrent::run([&] { return bridge.windows(); });
        while (!listing.isFinished()) {
            if (const auto request = browser_->nextRequest(5))
                browser_->send(answer(*request, windows));
        }
        return std::holds_alternative<QList<BridgeWindow>>(listing.result());
    }

    static QJsonObject answer(const QJsonObject &request, const QJsonArray &windows)
    {
        return {{"id", request.value("id")}, {"ok", true}, {"windows", windows}};
    }

private:
    QTemporaryDir runtime_;
    test::ScopedEnvironment environment_;
    std::unique_ptr<test::FakeBrowser> browser_;
};

void BM_ListingAlone(benchmark::State &state)
{
    Host host;
    const QJsonArray windows = listingOf(1'000);
    for (auto _ : state) {
        if (!host.listOnce(windows))
            state.SkipWithError("the listing failed");
    }
}
BENCHMARK(BM_ListingAlone)->Unit(benchmark::kMillisecond);

// Beside a client that sends listing requests as fast as the host takes them and never reads:
// it is let go, and connects again.
void BM_ListingBesideAFlood(benchmark::State &state)
{
    Host host;
    const QJsonArray windows = listingOf(1'000);
    std::atomic<bool> stop = false;
    std::atomic<qint64> floods = 0;
    std::thread flooder([&] {
        const QByteArray burst = frameOf({{"type", "windows"}}).repeated(1'000);
        while (!stop) {
            auto connection = UnixSocket::connectTo(host.socketPath(), QDeadlineTimer(1'000));
            auto *socket = std::get_if<UnixSocket>(&connection);
            if (!socket)
                continue;
            ++floods;
            while (!stop) {
                if (::send(socket->fd(), burst.constData(), burst.size(), MSG_NOSIGNAL) > 0)
                    continue;
                if (errno != EAGAIN ||
                    !UnixSocket::waitFor(socket->fd(), POLLOUT, QDeadlineTimer(100)))
                    break; // let go, or not read any more: connect again
            }
        }
    });
    for (auto _ : state) {
        if (!host.listOnce(windows))
            state.SkipWithError("the listing failed");
    }
    stop = true;
    flooder.join();
    state.counters["flooding_connections"] = double(floods);
}
BENCHMARK(BM_ListingBesideAFlood)->Unit(benchmark::kMillisecond);

// As many clients as one process may have ask, one after another, for the largest listing the
// extension can give (10,000 tabs at its longest titles and addresses, some 31 MB) and never read
// it: the host's peak memory above its start, where sixteen such answers would take 500 MB.
void BM_PeakMemoryWithUnreadListings(benchmark::State &state)
{
    QJsonArray tabs;
    for (int i = 0; i < 10'000; ++i) {
        tabs.append(
            QJsonObject{{"id", i + 1},
                        {"title", QString(1'024, u't')},
                        {"url", QStringLiteral("https://example.test/") + QString(2'027, u'u')},
                        {"active", i == 0}});
    }
    const QJsonArray windows{QJsonObject{{"id", 1}, {"focusedAt", 1}, {"tabs", tabs}}};
    for (auto _ : state) {
        Host host;
        const qint64 start = processMemoryKiB(host.browser().hostPid(), "VmRSS");
        std::vector<UnixSocket> idle;
        int refused = 0;
        for (int i = 0; i < NativeHost::connectionsPerPeer; ++i) {
            auto connection = UnixSocket::connectTo(host.socketPath(), QDeadlineTimer(10'000));
            if (!std::holds_alternative<UnixSocket>(connection))
                break;
            idle.push_back(std::move(std::get<UnixSocket>(connection)));
            idle.back().sendAll(frameOf({{"type", "windows"}}), QDeadlineTimer(10'000));
            if (const auto request = host.browser().nextRequest())
                host.browser().send(Host::answer(*request, windows));
            // The answer has begun to come: the next request is a listing of its own.
            UnixSocket::waitFor(idle.back().fd(), POLLIN, QDeadlineTimer(30'000));
            char head[64];
            if (::recv(idle.back().fd(), head, sizeof head, MSG_PEEK) > 0 &&
                QByteArrayView(head, sizeof head).contains("\"error\""))
                ++refused;
        }
        state.counters["peak_above_start_MiB"] =
            double(processMemoryKiB(host.browser().hostPid(), "VmHWM") - start) / 1024;
        state.counters["refused"] = refused;
    }
}
BENCHMARK(BM_PeakMemoryWithUnreadListings)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace pelorin

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
