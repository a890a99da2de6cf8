// The warm fetch of every tab through the real pipeline: aggregator → providers → runner →
// script engine → bridge → Chromium's extension, with 500 tabs in 20 windows.
#include "ChromiumWithTabs.h"
#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/BrowserPresence.h"
#include "core/browsers/ChromiumTabProvider.h"
#include "core/browsers/TabAggregator.h"
#include "core/browsers/TabScripts.h"
#include "platform/linux/LinuxServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace pelorin {
namespace {

test::BridgedChromium *browser = nullptr;
LinuxServices *services = nullptr;

void BM_WarmFetchOf500Tabs(benchmark::State &state)
{
    TabAggregator &aggregator = services->aggregator();
    qsizetype tabs = 0;
    for (auto _ : state) {
        QFuture<TabFetchResult> result = aggregator.fetchAll();
        result.waitForFinished();
        tabs = result.result().tabs.size();
    }
    state.counters["tabs"] = double(tabs);
}
BENCHMARK(BM_WarmFetchOf500Tabs)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

// The bridge's share of it: one snapshot of the windows, straight from the extension.
void BM_BridgeSnapshotOf500Tabs(benchmark::State &state)
{
    const BrowserBridge bridge = browser->bridge();
    for (auto _ : state)
        benchmark::DoNotOptimize(bridge.windows());
}
BENCHMARK(BM_BridgeSnapshotOf500Tabs)->Unit(benchmark::kMillisecond);

// The fetch script alone, on the runner, without the aggregator around it.
void BM_FetchScriptOf500Tabs(benchmark::State &state)
{
    const QString script = TabScripts::chromiumFetch(BrowserKind(BrowserKind::chromium).bundleID());
    for (auto _ : state) {
        QFuture<ScriptDescriptorPointer> result =
            services->scriptRunner().run(script, QStringLiteral("org.chromium.Chromium"));
        result.waitForFinished();
        benchmark::DoNotOptimize(result.result());
    }
}
BENCHMARK(BM_FetchScriptOf500Tabs)->Unit(benchmark::kMillisecond);

void BM_ProviderFetchOf500Tabs(benchmark::State &state)
{
    ChromiumTabProvider provider(BrowserKind::chromium, services->scriptRunner());
    for (auto _ : state) {
        QFuture<QList<Tab>> result = provider.fetchTabs();
        result.waitForFinished();
        benchmark::DoNotOptimize(result.result());
    }
}
BENCHMARK(BM_ProviderFetchOf500Tabs)->Unit(benchmark::kMillisecond);

// What the aggregator asks before anything else: which of the eight browsers run (one reading of
// the running applications serves all eight).
void BM_RunningBrowsers(benchmark::State &state)
{
    const Workspace &workspace = services->workspace();
    for (auto _ : state) {
        // A scan a moment old is reused; this measures a fresh one.
        state.PauseTiming();
        QThread::msleep(300);
        state.ResumeTiming();
        const std::vector<RunningApplication> running = workspace.runningApplications();
        for (BrowserKind kind : BrowserKind::allCases())
            benchmark::DoNotOptimize(BrowserPresence::isRunning(kind, running));
    }
}
BENCHMARK(BM_RunningBrowsers)->Iterations(20)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The pipeline around the browser's own answer, as a share of that answer: a bare snapshot and
// a warm fetch in turn, so both meet the browser in the same state (a browser with 500 tabs
// has slow spells of its own, which separate benchmarks would catch in one and not the other).
void BM_WarmFetchOverSnapshot(benchmark::State &state)
{
    const BrowserBridge bridge = browser->bridge();
    TabAggregator &aggregator = services->aggregator();
    std::vector<double> snapshots;
    std::vector<double> fetches;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(bridge.windows());
        snapshots.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        QFuture<TabFetchResult> result = aggregator.fetchAll();
        result.waitForFinished();
        fetches.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["snapshot_ms"] = median(snapshots);
    state.counters["fetch_ms"] = median(fetches);
    state.counters["fetch_over_snapshot"] = median(fetches) / median(snapshots);
}
BENCHMARK(BM_WarmFetchOverSnapshot)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelorin

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    pelorin::LinuxServices services({});
    pelorin::services = &services;
    pelorin::test::BridgedChromium chromium(QStringLiteral(PELORIN_BRIDGE),
                                            QStringLiteral(PELORIN_EXTENSION));
    pelorin::browser = &chromium;
    const auto blankPage = [](int window, int tab) {
        return QStringLiteral("about:blank#w%1t%2").arg(window).arg(tab);
    };
    if (!chromium.start() || !chromium.waitForBridge() ||
        !pelorin::bench::openTabs(chromium, 20, 25, blankPage)) {
        std::fputs("tabs_fetch_bench: could not start Chromium with the extension\n", stderr);
        return 1;
    }
    pelorin::bench::settle(chromium);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
