// Browser data: reading a profile's recent history, and favicon lookups cold and cached.
#include "core/browsers/ChromeHistoryStore.h"
#include "core/browsers/ChromiumFaviconStore.h"
#include "core/browsers/FaviconService.h"
#include "core/permissions/BrowserDataAccess.h"
#include "platform/linux/desktop/BookmarkService.h"
#include "platform/linux/desktop/LinuxFileManager.h"
#include "support/ChromiumDatabaseWriter.h"
#include "support/MemoryUserDefaults.h"
#include "support/RealChromiumProfiles.h"
#include "support/ScriptedFolderChooser.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

using namespace pelorin;

// A History file with Chromium's layout holding 6,000 visits, of which the newest 5,000 are read.
const QString &historyWith6000Visits()
{
    // Both are function-local statics, so the database is written on the first call and shared by
    // the later ones. The folder is declared before the path and lives until the program exits,
    // when its destructor removes it.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("Default/History"));
        test::ChromiumDatabaseWriter history(file, test::ChromiumDatabaseWriter::Layout::history);
        history.begin();
        // Hosts repeat every 700 visits but the article number does not, so each URL is distinct:
        // visits 0 and 700 share site0 and differ in articles/0 and articles/700. Times rise by
        // one per visit, which makes visits 1000 to 5999 the newest 5,000.
        for (int i = 0; i < 6000; ++i) {
            history.addVisit(QStringLiteral("https://site%1.example.com/articles/%2?ref=bench")
                                 .arg(i % 700)
                                 .arg(i),
                             13'300'000'000'000'000 + i);
        }
        history.commit();
        return file;
    }();
    return path;
}

const test::RealChromiumProfiles &realProfiles()
{
    // A null result ends the program here, so callers can use the returned reference unchecked. As
    // main calls this first, missing profiles stop a run even when only history benchmarks were
    // selected.
    const test::RealChromiumProfiles *profiles = test::RealChromiumProfiles::shared();
    if (!profiles) {
        std::fprintf(stderr, "no real Chromium profiles: %s\n",
                     qPrintable(test::RealChromiumProfiles::error()));
        std::exit(1);
    }
    return *profiles;
}

void BM_HistoryLoad5000(benchmark::State &state)
{
    // Taken before the loop, so writing the database is not timed.
    const QString &path = historyWith6000Visits();
    for (auto _ : state) {
        const QSet<QString> urls = ChromeHistoryStore::loadURLs(path, 5000);
        // A set drops duplicates, so this size holds only if 5,000 different URLs came back.
        if (urls.size() != 5000)
            state.SkipWithError("wrong URL count");
        benchmark::DoNotOptimize(urls);
    }
}
BENCHMARK(BM_HistoryLoad5000)->Unit(benchmark::kMillisecond);

void BM_HistoryCached(benchmark::State &state)
{
    const QString &path = historyWith6000Visits();
    const LinuxFileManager files;
    // Drops the last two path parts, leaving the folder that holds Default: /tmp/x/Default/History
    // becomes /tmp/x.
    ChromeHistoryStore store(files, path.section(u'/', 0, -3));
    // An untimed first read, so that the loop times only repeated calls on the same store.
    store.recentURLs(QStringLiteral("Default"), 5000);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.recentURLs(QStringLiteral("Default"), 5000));
}
BENCHMARK(BM_HistoryCached)->Unit(benchmark::kMicrosecond);

// A fresh store each time: list the profiles, stat, open the database and query it.
void BM_FaviconColdRealChromium(benchmark::State &state)
{
    const QString chromeDir = realProfiles().chromeDir();
    for (auto _ : state) {
        // Built inside the loop so that no store state carries over between iterations. The
        // system's file cache does carry over, so cold describes the store and not the disk.
        const LinuxFileManager files;
        ChromiumFaviconStore store(files);
        const auto found =
            store.favicon(QStringLiteral("alpha.test"), chromeDir, BrowserKind::chrome);
        if (!found)
            state.SkipWithError("no favicon");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FaviconColdRealChromium)->Unit(benchmark::kMicrosecond);

// The store's repeated lookup: the profile listing, one file-attribute read and one map lookup.
void BM_FaviconCachedStore(benchmark::State &state)
{
    const QString chromeDir = realProfiles().chromeDir();
    const LinuxFileManager files;
    ChromiumFaviconStore store(files);
    store.favicon(QStringLiteral("alpha.test"), chromeDir, BrowserKind::chrome);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            store.favicon(QStringLiteral("alpha.test"), chromeDir, BrowserKind::chrome));
    }
}
BENCHMARK(BM_FaviconCachedStore)->Unit(benchmark::kMicrosecond);

// The service's answer from memory, as a row asks again for a favicon it has shown.
void BM_FaviconCachedService(benchmark::State &state)
{
    test::MemoryUserDefaults defaults;
    BookmarkService bookmarks;
    test::ScriptedFolderChooser chooser; // never chooses
    const LinuxFileManager files;
    BrowserDataAccess access(files, defaults, bookmarks, chooser);
    // Declared after everything it is built from, so it is destroyed before them.
    FaviconService service(access, std::make_shared<ChromiumFaviconStore>(files));
    Tab tab;
    tab.browser = BrowserKind::chrome;
    tab.url = QStringLiteral("http://alpha.test/");
    // Waits for the first lookup to end, so the loop does not time it or overlap with it.
    service.favicon(tab).waitForFinished();
    for (auto _ : state) {
        QFuture<std::optional<QByteArray>> future = service.favicon(tab);
        // The wait belongs to the figure: it covers the future's own cost as well as the lookup.
        future.waitForFinished();
        benchmark::DoNotOptimize(future.result());
    }
}
BENCHMARK(BM_FaviconCachedService)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // The real profiles are made before timing starts, and the catalogue reads them.
    qputenv("XDG_CONFIG_HOME", realProfiles().configHome().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
