// Ranking cost at realistic tab counts. The panel ranks on every keystroke, so the warm case
// (same tab list, new query) is the one it feels. Compare each query with "zqx", which finds
// nothing and so costs only the matching pass: ranking/10000/zqx is the floor.
#include "RealisticTabs.h"
#include "core/host/UserDefaults.h"
#include "core/search/SearchResult.h"
#include "core/search/SearchViewModel.h"
#include "core/search/TabOrder.h"
#include "core/search/TabSearchIndex.h"

#include <QLocale>
#include <array>
#include <benchmark/benchmark.h>
#include <optional>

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

// An index on `count` tabs, its texts prepared and its title order made.
TabSearchIndex &warmIndex(int count)
{
    static std::map<int, std::unique_ptr<TabSearchIndex>> made;
    std::unique_ptr<TabSearchIndex> &index = made[count];
    if (!index) {
        index = std::make_unique<TabSearchIndex>();
        index->setTabs(tabsOf(count));
        for (const QString &query : queries())
            index->rank(query).orderAll();
    }
    return *index;
}

// What a list needs for its first screen.
constexpr qsizetype firstScreenRows = 20;

template <typename Read> void rankWarm(benchmark::State &state, Read read)
{
    TabSearchIndex &index = warmIndex(int(state.range(0)));
    const QString query = queries()[state.range(1)];
    state.SetLabel(query.toStdString());
    qsizetype results = 0;
    for (auto _ : state) {
        // A blank query in between, so each ranking starts afresh rather than from the last
        // one's hits, as typing on would.
        state.PauseTiming();
        index.rank(QString());
        state.ResumeTiming();
        const TabRanking &ranking = index.rank(query);
        read(ranking);
        results = ranking.size();
    }
    state.counters["results"] = double(results);
    state.SetItemsProcessed(state.iterations() * index.tabs().size());
}

// The matching pass and the packed keys: no hit ordered, no result made.
void ranking(benchmark::State &state)
{
    rankWarm(state, [](const TabRanking &ranking) { benchmark::DoNotOptimize(ranking.size()); });
}

// The first screen of results, as the panel's list reads them.
void firstScreen(benchmark::State &state)
{
    rankWarm(state, [](const TabRanking &ranking) {
        for (qsizetype i = 0; i < std::min(ranking.size(), firstScreenRows); ++i)
            benchmark::DoNotOptimize(ranking.result(i));
    });
}

// Every hit in order, as `rank` prints them.
void orderedHits(benchmark::State &state)
{
    rankWarm(state, [](const TabRanking &ranking) {
        ranking.orderAll();
        if (!ranking.isEmpty())
            benchmark::DoNotOptimize(ranking.hit(ranking.size() - 1));
    });
}

// Every hit made into a SearchResult.
void allResults(benchmark::State &state)
{
    rankWarm(state, [](const TabRanking &ranking) {
        const QList<SearchResult> results = ranking.results();
        benchmark::DoNotOptimize(results.constData());
    });
}

class NoDefaults final : public UserDefaults {
public:
    std::optional<QString> stringForKey(const QString &) const override { return {}; }
    std::optional<QByteArray> dataForKey(const QString &) const override { return {}; }
    void setString(const QString &, const QString &) override {}
    void setData(const QString &, const QByteArray &) override {}
    void removeObjectForKey(const QString &) override {}
};

// Typing "github" into the panel, one character at a time, each keystroke read as the panel
// reads it: the selection reset and the first screen of rows. Time per keystroke.
void typing(benchmark::State &state)
{
    NoDefaults defaults;
    SearchViewModel model(defaults);
    model.load({tabsOf(int(state.range(0))), {}});
    model.setQuery(QStringLiteral("zqx"));
    model.resultCount(); // prepares the texts
    const QString typed = QStringLiteral("github");
    for (auto _ : state) {
        for (qsizetype length = 0; length <= typed.size(); ++length) {
            model.setQuery(typed.first(length));
            model.resetToTop();
            for (qsizetype i = 0; i < std::min(model.resultCount(), firstScreenRows); ++i)
                benchmark::DoNotOptimize(model.result(i));
        }
    }
    state.SetItemsProcessed(state.iterations() * (typed.size() + 1));
}

// Closing the selected row with 10,000 or 100,000 tabs, for a blank query and a typed one: the
// row hidden and the first screen read again, as the panel repaints. The tab is put back
// between iterations, untimed.
void hideRow(benchmark::State &state)
{
    NoDefaults defaults;
    SearchViewModel model(defaults);
    model.load({tabsOf(int(state.range(0))), {}});
    const QString query = state.range(1) ? QStringLiteral("git") : QString();
    state.SetLabel(query.isEmpty() ? "blank" : query.toStdString());
    model.setQuery(query);
    const auto readFirstScreen = [&model] {
        for (qsizetype i = 0; i < std::min(model.resultCount(), firstScreenRows); ++i)
            benchmark::DoNotOptimize(model.result(i));
    };
    for (auto _ : state) {
        state.PauseTiming();
        model.select(3);
        readFirstScreen();
        const QString closing = model.selected()->id();
        state.ResumeTiming();
        model.hideTab(closing);
        readFirstScreen();
        state.PauseTiming();
        model.unhideTab(closing);
        state.ResumeTiming();
    }
}

// The tabs ordered most recent first, as a listing is before it is prepared.
void orderByRecency(benchmark::State &state)
{
    const QList<Tab> &tabs = tabsOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(byRecency(tabs).constData());
    state.SetItemsProcessed(state.iterations() * tabs.size());
}

// A listing prepared elsewhere in recency order, handed to the view model: made with the order
// (0), which it recognises at once, or from a list ordered beforehand (1), which it orders and
// compares to recognise.
void loadInRecencyOrder(benchmark::State &state)
{
    const QList<Tab> &tabs = tabsOf(100'000);
    const bool orderedBefore = state.range(0) == 1;
    NoDefaults defaults;
    SearchViewModel model(defaults);
    model.setTabOrder(TabOrder::mostRecentFirst);
    for (auto _ : state) {
        state.PauseTiming();
        model.load({{}, {}});
        std::optional<TabSearchIndex::Preparation> prepared;
        if (orderedBefore)
            prepared.emplace(byRecency(tabs));
        else
            prepared.emplace(tabs, std::nullopt, TabOrder::mostRecentFirst);
        state.ResumeTiming();
        model.load({tabs, {}}, std::move(*prepared));
    }
}

// The order changed in the settings: the current tabs re-ordered and prepared again on the
// panel's thread, the first screen made.
void changeOrder(benchmark::State &state)
{
    NoDefaults defaults;
    SearchViewModel model(defaults);
    model.load({tabsOf(int(state.range(0))), {}});
    bool recent = false;
    for (auto _ : state) {
        recent = !recent;
        model.setTabOrder(recent ? TabOrder::mostRecentFirst : TabOrder::asListed);
        for (qsizetype i = 0; i < std::min(model.resultCount(), firstScreenRows); ++i)
            benchmark::DoNotOptimize(model.result(i));
    }
}

// The first ranking after a refresh: the field texts are prepared again.
void rankAfterTabsChanged(benchmark::State &state)
{
    const QList<Tab> &tabs = tabsOf(int(state.range(0)));
    QList<Tab> changed = tabs;
    changed.last().title += QStringLiteral(" (1)");
    TabSearchIndex index;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        index.setTabs(flip ? tabs : changed);
        benchmark::DoNotOptimize(index.rank(QStringLiteral("git")).size());
    }
    state.SetItemsProcessed(state.iterations() * tabs.size());
}

// What a refresh of 10,000 changed tabs costs the thread that ranks, under a real locale: the
// new list handed to the index, a first and a second keystroke ranked, a screen of rows made
// each time. With `elsewhere` the list was prepared beforehand on another thread, titles
// ordered, and only handed over.
void refresh(benchmark::State &state, bool elsewhere)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::array<QList<Tab>, 2> lists{realisticTabs(10'000, 1), realisticTabs(10'000, 2)};
    TabSearchIndex index;
    std::size_t next = 0;
    for (auto _ : state) {
        const QList<Tab> &tabs = lists[next++ % lists.size()];
        state.PauseTiming();
        index.rank(QString());
        std::optional<TabSearchIndex::Preparation> prepared;
        if (elsewhere)
            prepared.emplace(tabs, QLocale());
        state.ResumeTiming();
        if (prepared)
            index.setTabs(std::move(*prepared));
        else
            index.setTabs(tabs);
        for (const QString &query : {QStringLiteral("g"), QStringLiteral("gi")}) {
            const TabRanking &ranking = index.rank(query);
            for (qsizetype row = 0; row < std::min(ranking.size(), firstScreenRows); ++row)
                benchmark::DoNotOptimize(ranking.result(row));
        }
    }
    QLocale::setDefault(QLocale::system());
}
BENCHMARK_CAPTURE(refresh, preparedHere, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refresh, preparedElsewhere, true)->Unit(benchmark::kMillisecond);

void rankArguments(benchmark::internal::Benchmark *benchmark)
{
    for (int count : {1000, 10000, 100000}) {
        for (int query = 0; query < int(queries().size()); ++query)
            benchmark->Args({count, query});
    }
}

BENCHMARK(ranking)->Apply(rankArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(firstScreen)->Apply(rankArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(orderedHits)->Apply(rankArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(allResults)->Apply(rankArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(typing)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(hideRow)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(orderByRecency)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(loadInRecencyOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(changeOrder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(rankAfterTabsChanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelorin::bench

BENCHMARK_MAIN();
