// Compiling and running the providers' scripts on the script engine.
#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/ChromiumTabProvider.h"
#include "core/browsers/TabScripts.h"
#include "script/ScriptApplicationRegistry.h"
#include "script/ScriptEngine.h"
#include "script/SimulatedBrowser.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace pelorin {
namespace {

const QString chrome = QStringLiteral("com.google.Chrome");

std::shared_ptr<ScriptApplicationRegistry> chromeWith(int windowCount, int tabsPerWindow)
{
    QJsonArray windows;
    for (int w = 0; w < windowCount; ++w) {
        QJsonArray tabs;
        for (int t = 0; t < tabsPerWindow; ++t) {
            const int id = w * 1000 + t;
            tabs.append(QJsonObject{
                {QStringLiteral("id"), id},
                {QStringLiteral("title"), QStringLiteral("Page %1 of window %2").arg(t).arg(w)},
                {QStringLiteral("url"),
                 QStringLiteral("https://site%1.test/path/%2").arg(w).arg(t)}});
        }
        windows.append(QJsonObject{{QStringLiteral("id"), w + 1}, {QStringLiteral("tabs"), tabs}});
    }
    const QJsonObject state{{QStringLiteral("bundleID"), chrome},
                            {QStringLiteral("windows"), windows}};
    QString error;
    auto browser = SimulatedBrowser::fromJson(QJsonDocument(state).toJson(), &error);
    auto registry = std::make_shared<ScriptApplicationRegistry>();
    registry->add(chrome, browser);
    return registry;
}

void compileSafariActivation(benchmark::State &state)
{
    ScriptEngine engine(std::make_shared<ScriptApplicationRegistry>());
    const QString source = TabScripts::safariActivateByWindowID(
        QStringLiteral("com.apple.Safari"), QStringLiteral("12345"), 3,
        QStringLiteral("https://example.test/some/page?query=\"quoted\""));
    for (auto _ : state) {
        std::optional<ScriptErrorInfo> error;
        auto script = engine.createScript(source);
        benchmark::DoNotOptimize(script->compile(error));
    }
}
BENCHMARK(compileSafariActivation)->Unit(benchmark::kMicrosecond);

void executeChromiumFetch(benchmark::State &state)
{
    ScriptEngine engine(
        chromeWith(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    auto script = engine.createScript(TabScripts::chromiumFetch(chrome));
    std::optional<ScriptErrorInfo> error;
    script->compile(error);
    for (auto _ : state) {
        ScriptDescriptorPointer result = script->execute(error);
        if (error || result->numberOfItems() != state.range(0))
            state.SkipWithError("the fetch script failed");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(executeChromiumFetch)->Args({50, 40})->Args({100, 100})->Unit(benchmark::kMillisecond);

// The answer of a fetch of 10,000 tabs read into tabs.
void parseChromiumFetch(benchmark::State &state)
{
    ScriptEngine engine(chromeWith(100, 100));
    auto script = engine.createScript(TabScripts::chromiumFetch(chrome));
    std::optional<ScriptErrorInfo> error;
    const ScriptDescriptorPointer answer = script->execute(error);
    for (auto _ : state) {
        const QList<Tab> tabs = ChromiumTabProvider::parse(BrowserKind::chromium, answer);
        if (tabs.size() != 10'000)
            state.SkipWithError("the answer did not list every tab");
        benchmark::DoNotOptimize(tabs);
    }
}
BENCHMARK(parseChromiumFetch)->Unit(benchmark::kMillisecond);

// The same fetch through the runner: queue hop, cache lookup, execution.
void runChromiumFetchThroughRunner(benchmark::State &state)
{
    AppleScriptRunner runner(std::make_shared<ScriptEngine>(chromeWith(50, 40)));
    const QString source = TabScripts::chromiumFetch(chrome);
    for (auto _ : state) {
        QFuture<ScriptDescriptorPointer> future = runner.run(source, chrome);
        benchmark::DoNotOptimize(future.result());
    }
}
BENCHMARK(runChromiumFetchThroughRunner)->Unit(benchmark::kMillisecond);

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
