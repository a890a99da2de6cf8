// What the user feels of the panel: showing it with cached tabs, typing into 10,000 tabs, a
// refresh of 10,000 tabs while typing, scrolling a long list, and the memory it holds. Rendered
// offscreen; a frame is 16.7 ms.
#include "RealisticTabs.h"
#include "core/search/SearchViewModel.h"
#include "support/MemoryUserDefaults.h"
#include "support/PanelFixture.h"
#include "ui/ResultsList.h"
#include "ui/SearchPanel.h"
#include "ui/SearchView.h"
#include "ui/TabIcons.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <array>
#include <benchmark/benchmark.h>
#include <optional>
#include <unistd.h>

namespace pelorin::bench {
namespace {

// The panel as the controller builds it, with favicons for every site known.
struct Panel {
    test::MemoryUserDefaults defaults;
    SearchViewModel viewModel{defaults};
    TabIcons icons{test::PanelFixture::knownFavicons(), test::PanelFixture::noBrowserIcons()};
    SearchPanel panel;
    SearchView *view = new SearchView(viewModel, icons, {}, {});

    explicit Panel(const QList<Tab> &tabs)
    {
        panel.setContent(view);
        icons.request(tabs);
        viewModel.load({tabs, {}});
    }
};

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// show() to the first painted frame, with 500 cached tabs: load, show, paint the whole panel.
void showWithCachedTabs(benchmark::State &state)
{
    const QList<Tab> tabs = realisticTabs(500);
    Panel panel(tabs);
    for (auto _ : state) {
        panel.viewModel.load({tabs, {}});
        panel.panel.show();
        panel.viewModel.prepareForShow();
        benchmark::DoNotOptimize(panel.panel.grab());
        state.PauseTiming();
        panel.panel.hide();
        panel.viewModel.load({{}, {}});
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(showWithCachedTabs)->Unit(benchmark::kMillisecond);

// Drawing the panel's shadow, which its first showing with a compositor waits for (later ones
// reuse it), at scale 1 and 2.
void firstShadow(benchmark::State &state)
{
    const qreal ratio = qreal(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchPanel::shadowImage(ratio, false));
}
BENCHMARK(firstShadow)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A keystroke with 10,000 or 100,000 tabs: the query grows by one character, the list is ranked
// once, reset and repainted.
void keystroke(benchmark::State &state)
{
    Panel panel(realisticTabs(int(state.range(0))));
    panel.panel.show();
    QApplication::processEvents();
    const QStringList typed{QStringLiteral("g"), QStringLiteral("gi"), QStringLiteral("git"),
                            QStringLiteral("gith"), QString()};
    qsizetype next = 0;
    for (auto _ : state) {
        panel.viewModel.setQuery(typed[next++ % typed.size()]);
        benchmark::DoNotOptimize(panel.panel.grab());
    }
}
BENCHMARK(keystroke)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Closing the selected row of 10,000 tabs, for a blank query and a typed one: the row hidden
// and the panel painted. The tab is put back between iterations, untimed.
void closeRow(benchmark::State &state)
{
    Panel panel(realisticTabs(10'000));
    panel.viewModel.setQuery(state.range(0) ? QStringLiteral("git") : QString());
    panel.panel.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        panel.viewModel.select(3);
        benchmark::DoNotOptimize(panel.panel.grab());
        const QString closing = panel.viewModel.selected()->id();
        state.ResumeTiming();
        panel.viewModel.hideTab(closing);
        benchmark::DoNotOptimize(panel.panel.grab());
        state.PauseTiming();
        panel.viewModel.unhideTab(closing);
        state.ResumeTiming();
    }
}
BENCHMARK(closeRow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A refresh of 10,000 tabs landing while the panel is shown and the user types, under a real
// locale (titles order by ICU collation keys): the view model takes the new list, the next
// keystroke ranks it, and the panel paints, on the UI thread, between two frames. With argument 1
// the list comes prepared from another thread, as the panel's controller hands it over (untimed
// here: it is not the UI thread's); with 0 the view model prepares it itself, as before.
// Each refresh alternates between two lists of the same sites with other titles and identities,
// so the list always changes, as it does when a browser opens or closes tabs.
void refreshWhileTyping(benchmark::State &state)
{
    const bool preparedElsewhere = state.range(0) == 1;
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::array<QList<Tab>, 2> refreshes{realisticTabs(10'000, 1), realisticTabs(10'000, 2)};
    Panel panel(refreshes[1]);
    panel.icons.request(refreshes[0]);
    panel.panel.show();
    QApplication::processEvents();
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        panel.viewModel.setQuery(QStringLiteral("g"));
        benchmark::DoNotOptimize(panel.panel.grab());
        const QList<Tab> &refresh = refreshes[next++ % refreshes.size()];
        std::optional<TabSearchIndex::Preparation> prepared;
        if (preparedElsewhere)
            prepared.emplace(refresh, QLocale());
        state.ResumeTiming();
        if (prepared)
            panel.viewModel.load({refresh, {}}, std::move(*prepared));
        else
            panel.viewModel.load({refresh, {}});
        panel.viewModel.setQuery(QStringLiteral("gi"));
        benchmark::DoNotOptimize(panel.panel.grab());
    }
    QLocale::setDefault(before);
}
BENCHMARK(refreshWhileTyping)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Scrolling 10,000 results by a row: only the rows in view are painted.
void scrollStep(benchmark::State &state)
{
    Panel panel(realisticTabs(10'000));
    panel.panel.show();
    QApplication::processEvents();
    ResultsList &list = panel.view->resultsList();
    QScrollBar &bar = *list.verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value = (value + 48) % bar.maximum();
        bar.setValue(value);
        list.viewport()->repaint();
    }
}
BENCHMARK(scrollStep)->Unit(benchmark::kMicrosecond);

// Resident memory after showing 500 tabs with their favicons, as a counter.
void memoryWithFiveHundredTabs(benchmark::State &state)
{
    const qint64 before = residentBytes();
    auto panel = std::make_unique<Panel>(realisticTabs(500));
    panel->panel.show();
    panel->panel.repaint();
    for (auto _ : state)
        benchmark::DoNotOptimize(panel->viewModel.resultCount());
    state.counters["resident_MB"] = double(residentBytes()) / (1024 * 1024);
    state.counters["panel_MB"] = double(residentBytes() - before) / (1024 * 1024);
}
BENCHMARK(memoryWithFiveHundredTabs)->Iterations(1);

} // namespace
} // namespace pelorin::bench

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
