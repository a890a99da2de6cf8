// The warm fetch of every tab through the real pipeline: aggregator → providers → runner →
// script engine → bridge → Chromium's extension, with 500 tabs in 20 windows.
#include "ChromiumWithTabs.h"
#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/BrowserPresence.h"
#include "core/browsers/ChromiumTabProvider.h"
#include "core/browsers/TabAggregator.h"
#include "core/browsers/TabScripts.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/bridge/BridgeWindow.h"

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

double percentile95(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

// Enter on a row until the browser has the tab in front: the session's activation of a listed
// tab (provider, one bridge request, the extension's tabs.update and windows.update), against
// the browser's own share of it, which the extension times itself. Tabs alternate between two
// windows, so every activation switches tab and window.
void BM_ActivationAgainstTheBrowsersOwn(benchmark::State &state)
{
    QFuture<TabFetchResult> listing = services->aggregator().fetchAll();
    listing.waitForFinished();
    const QList<Tab> tabs = listing.result().tabs;
    if (tabs.size() < 50) {
        state.SkipWithError("too few tabs");
        return;
    }
    const BrowserBridge bridge = browser->bridge();
    const QString bundleID = BrowserKind(BrowserKind::chromium).bundleID();
    std::vector<double> whole;
    std::vector<double> browsersOwn;
    std::vector<double> straightToTheBridge; // the same request without the session around it
    std::vector<double> byScript; // the route before one-request activation, for comparison
    qsizetype next = 0;
    for (auto _ : state) {
        const Tab &tab = tabs[(next++ * 37) % tabs.size()];
        QElapsedTimer timer;
        timer.start();
        QFuture<TabActivation> activation = services->tabSession().activate(tab);
        activation.waitForFinished();
        whole.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!activation.result().succeeded()) {
            state.SkipWithError("an activation failed");
            return;
        }
        // The same request straight to the bridge, for the browser's own time.
        state.PauseTiming();
        const Tab &other = tabs[(next++ * 37) % tabs.size()];
        const auto window = BridgeWindowID::parse(other.windowID.value_or(QString()));
        if (window) {
            timer.restart();
            const auto direct = bridge.activate(window->hostPid, other.tabID->toLongLong());
            straightToTheBridge.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (const auto *answer = std::get_if<BridgeActivation>(&direct);
                answer && answer->browserMilliseconds)
                browsersOwn.push_back(*answer->browserMilliseconds);
        }
        const Tab &scripted = tabs[(next++ * 37) % tabs.size()];
        timer.restart();
        QFuture<ScriptDescriptorPointer> script = services->scriptRunner().run(
            TabScripts::chromiumActivateByTabID(bundleID, *scripted.tabID), bundleID);
        script.waitForFinished();
        byScript.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
    }
    state.counters["median_ms"] = median(whole);
    state.counters["p95_ms"] = percentile95(whole);
    state.counters["browser_median_ms"] = median(browsersOwn);
    state.counters["browser_p95_ms"] = percentile95(browsersOwn);
    state.counters["median_over_browser"] = median(whole) / median(browsersOwn);
    state.counters["bridge_median_ms"] = median(straightToTheBridge);
    state.counters["script_median_ms"] = median(byScript);
    state.counters["script_p95_ms"] = percentile95(byScript);
}
BENCHMARK(BM_ActivationAgainstTheBrowsersOwn)->Iterations(60)->Unit(benchmark::kMillisecond);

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
