// Ranking cost at realistic tab counts. `rank` runs on every keystroke and selection move,
// so the warm case (same tab list, new query) is the one the panel feels.
#include "RealisticTabs.h"
#include "core/search/SearchResult.h"

#include <benchmark/benchmark.h>

namespace pelorin::bench {
namespace {

const QStringList &queries()
{
    // Lengths 1 to 12; "zqx" finds almost nothing, "wikipédia" is non-ASCII.
    static const QStringList list{
        "g", "git", "zqx", "inbox", "github", QString::fromUtf8("wikip\u00e9dia"), "pull request"};
    return list;
}

const QList<Tab> &tabsOf(int count)
{
    static std::map<int, QList<Tab>> made;
    auto found = made.find(count);
    if (found == made.end())
        found = made.emplace(count, realisticTabs(count)).first;
    return found->second;
}

void rankPrepared(benchmark::State &state)
{
    const QList<Tab> &tabs = tabsOf(int(state.range(0)));
    const QString query = queries()[state.range(1)];
    state.SetLabel(query.toStdString());
    benchmark::DoNotOptimize(SearchResult::rank(tabs, query)); // prepares the texts
    qsizetype results = 0;
    for (auto _ : state) {
        const QList<SearchResult> ranked = SearchResult::rank(tabs, query);
        results = ranked.size();
        benchmark::DoNotOptimize(ranked.constData());
    }
    state.counters["results"] = double(results);
    state.SetItemsProcessed(state.iterations() * tabs.size());
}

// The first ranking after a refresh: the field texts are prepared again.
void rankAfterTabsChanged(benchmark::State &state)
{
    const QList<Tab> &tabs = tabsOf(int(state.range(0)));
    QList<Tab> changed = tabs;
    changed.last().title += QStringLiteral(" (1)");
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        benchmark::DoNotOptimize(SearchResult::rank(flip ? tabs : changed, QStringLiteral("git")));
    }
    state.SetItemsProcessed(state.iterations() * tabs.size());
}

void rankArguments(benchmark::internal::Benchmark *benchmark)
{
    for (int count : {1000, 10000, 100000}) {
        for (int query = 0; query < int(queries().size()); ++query)
            benchmark->Args({count, query});
    }
}

BENCHMARK(rankPrepared)->Apply(rankArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(rankAfterTabsChanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelorin::bench

BENCHMARK_MAIN();
