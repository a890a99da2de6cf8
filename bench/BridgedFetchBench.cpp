// The fetch of 10,000 tabs through everything but the browser: the Chromium provider, the runner,
// the script engine, the bridge's application and the real pelorin-bridge, the benchmark playing
// the browser with a listing as the extension writes it (every tab with its last use, a few
// pinned, muted or playing sound).
#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/ChromiumTabProvider.h"
#include "platform/linux/bridge/BridgeApplicationResolver.h"
#include "script/ScriptEngine.h"
#include "support/FakeBrowser.h"
#include "support/FakeHost.h"
#include "support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace pelorin {
namespace {

QJsonArray listingOf(int windowCount, int tabsPerWindow)
{
    const qint64 now = 1'767'225'600'000; // 2026-01-01, ms since the epoch
    QJsonArray windows;
    for (int w = 0; w < windowCount; ++w) {
        QJsonArray tabs;
        for (int t = 0; t < tabsPerWindow; ++t) {
            const int id = w * tabsPerWindow + t + 1;
            QJsonObject tab{
                {"id", id},
                {"title",
                 QStringLiteral("Page %1 of window %2, a title of some length").arg(t).arg(w)},
                {"url",
                 QStringLiteral("https://site%1.example.test/path/to/page/%2").arg(w).arg(t)},
                {"active", t == 0},
                {"lastAccessed", double(now - id * 1'000)}};
            if (t < 2)
                tab.insert("pinned", true);
            if (id % 97 == 0)
                tab.insert("audible", true);
            if (id % 89 == 0)
                tab.insert("muted", true);
            tabs.append(tab);
        }
        windows.append(QJsonObject{{"id", w + 1}, {"focusedAt", double(now - w)}, {"tabs", tabs}});
    }
    return windows;
}

void BM_ProviderFetchOf10000BridgedTabs(benchmark::State &state)
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    test::FakeBrowser browser(QStringLiteral(PELORIN_BRIDGE), QStringLiteral("chromium"));
    if (!browser.waitForSocket() || !browser.nextRequest()) {
        state.SkipWithError("the host did not start");
        return;
    }
    test::FakeWorkspace workspace;
    workspace.launch(BrowserKind(BrowserKind::chromium).bundleID());
    AppleScriptRunner runner(
        std::make_shared<ScriptEngine>(std::make_shared<BridgeApplicationResolver>(workspace)));
    ChromiumTabProvider provider(BrowserKind::chromium, runner);
    // Written once: the browser's own share, encoding its answer, is not what is measured.
    const QByteArray windows = QJsonDocument(listingOf(100, 100)).toJson(QJsonDocument::Compact);
    const auto answer = [&windows](const QJsonValue &id) {
        const QByteArray json = "{\"id\":" + QByteArray::number(id.toInteger()) +
                                ",\"ok\":true,\"windows\":" + windows + '}';
        const quint32 length = quint32(json.size());
        return QByteArray(reinterpret_cast<const char *>(&length), sizeof length) + json;
    };
    qsizetype tabs = 0;
    for (auto _ : state) {
        QFuture<QList<Tab>> fetch = provider.fetchTabs();
        while (!fetch.isFinished()) {
            if (const auto request = browser.nextRequest(5))
                browser.sendRaw(answer(request->value("id")));
        }
        tabs = fetch.result().size();
    }
    if (tabs != 10'000)
        state.SkipWithError("the fetch did not list every tab");
    state.counters["tabs"] = double(tabs);
}
BENCHMARK(BM_ProviderFetchOf10000BridgedTabs)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);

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
