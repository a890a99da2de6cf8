/*
 * Drives TabIcons through injected functions: a favicon lookup that returns a future, a source of
 * browser icons and, where given, a counter that tells when the lookup's source forgot its
 * answers. A test passes tabs to request(), lets the futures finish, and reads from icon() the
 * pixmap, its opacity and whether it is a favicon. Late answers come in through the event loop, so
 * the tests wait or process events before they look. The last test puts a FaviconService over a
 * fake store and measures the memory of the process.
 */
#include "ui/TabIcons.h"
#include "core/browsers/ChromiumFaviconStore.h"
#include "core/browsers/DataFolderAccess.h"
#include "core/browsers/FaviconService.h"
#include "platform/linux/desktop/LinuxFileManager.h"
#include "support/PanelFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

namespace pelorin {
namespace {

Tab tabOf(BrowserKind browser, const QString &url)
{
    Tab tab;
    tab.browser = browser;
    tab.url = url;
    return tab;
}

QIcon solidIcon(const QColor &color)
{
    QPixmap pixmap(22, 22);
    pixmap.fill(color);
    return QIcon(pixmap);
}

QColor centreOf(const QPixmap &pixmap)
{
    return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}

// Favicon answers the test gives when it chooses, counted per lookup.
struct PendingFavicons {
    // In the order of the lookups and never removed, so the index names a lookup and size() counts
    // them. Shared pointers, because a QPromise can only be moved and QList needs elements it can
    // copy.
    QList<std::shared_ptr<QPromise<std::optional<QByteArray>>>> promises;
    TabIcons::FaviconLookup lookup()
    {
        // The lambda keeps a pointer to this object, so a test declares its PendingFavicons before
        // the TabIcons that holds the lookup.
        return [this](const Tab &) {
            auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
            // Started but not finished: the caller gets a future whose answer is still to come.
            promise->start();
            promises << promise;
            return promise->future();
        };
    }
    void answer(qsizetype index, std::optional<QByteArray> bytes)
    {
        // The result goes in first, since a finished future takes no more results.
        promises[index]->addResult(bytes);
        promises[index]->finish();
    }
};

TEST(TabIcons, AKnownFaviconIsThereBeforeTheFirstPaint)
{
    TabIcons icons(test::PanelFixture::knownFavicons(),
                   [](BrowserKind) { return solidIcon(Qt::red); });
    const Tab tab = tabOf(BrowserKind::chromium, QStringLiteral("https://github.com/x"));
    // No event is processed between this call and icon(), so a future that is ready already has to
    // be taken inside request() itself.
    icons.request({tab});
    const TabIcons::Icon icon = icons.icon(tab, 1.0, Qt::gray);
    EXPECT_TRUE(icon.isFavicon);
    EXPECT_EQ(icon.opacity, 1.0); // known at once: no fade
    EXPECT_LE(icon.pixmap.width(), TabIcons::side);
}

TEST(TabIcons, FallsBackToTheBrowserIconThenTheGlobe)
{
    PendingFavicons favicons;
    const Tab chromium = tabOf(BrowserKind::chromium, QStringLiteral("https://a.example/"));
    const Tab brave = tabOf(BrowserKind::brave, QStringLiteral("https://b.example/"));
    const Tab local = tabOf(BrowserKind::chromium, QStringLiteral("file:///tmp/x.html"));
    TabIcons icons(favicons.lookup(), [](BrowserKind browser) {
        // A null icon for brave leaves the globe as its only fallback.
        return browser == BrowserKind::chromium ? solidIcon(Qt::red) : QIcon();
    });
    // Four tabs make two lookups: promise 0 for a.example and promise 1 for b.example. The file
    // URL has no host, and the repeated tab comes while its site's first lookup is still
    // unanswered.
    icons.request({chromium, brave, local, chromium});
    EXPECT_EQ(favicons.promises.size(), 2) << "one lookup per site; none without a site";

    // Undecodable bytes and no bytes keep the fallbacks.
    favicons.answer(0, QByteArray("not an image"));
    favicons.answer(1, std::nullopt);
    // Gives both answers the chance to be taken; without this the checks below would pass just
    // because nothing had arrived.
    QApplication::processEvents();
    TabIcons::Icon icon = icons.icon(chromium, 1.0, Qt::gray);
    EXPECT_FALSE(icon.isFavicon);
    EXPECT_EQ(centreOf(icon.pixmap), QColor(Qt::red));
    icon = icons.icon(brave, 1.0, QColor(Qt::blue));
    EXPECT_FALSE(icon.isFavicon);
    EXPECT_FALSE(icon.pixmap.isNull()) << "the globe, in the colour asked for";
}

TEST(TabIcons, ALateFaviconFadesInAndAStaleOneIsDropped)
{
    PendingFavicons favicons;
    quint64 sourceGeneration = 0;
    TabIcons icons(favicons.lookup(), test::PanelFixture::noBrowserIcons(),
                   [&sourceGeneration] { return sourceGeneration; });
    QSignalSpy changed(&icons, &TabIcons::changed);
    const Tab tab = tabOf(BrowserKind::chromium, QStringLiteral("https://a.example/"));
    icons.request({tab});
    favicons.answer(0, test::PanelFixture::faviconBytes(QStringLiteral("a.example")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == 1; }));
    const TabIcons::Icon arrived = icons.icon(tab, 1.0, Qt::gray);
    EXPECT_TRUE(arrived.isFavicon);
    // Read right after the signal, while the fade is still running; the wait below then sees it
    // end at full opacity.
    EXPECT_LT(arrived.opacity, 1.0);
    EXPECT_TRUE(icons.isFading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !icons.isFading(); }));
    EXPECT_EQ(icons.icon(tab, 1.0, Qt::gray).opacity, 1.0);

    // Once the source forgot its answers, the answer of a lookup asked before is not stored,
    // and the images made from the old answers are gone.
    const Tab other = tabOf(BrowserKind::chromium, QStringLiteral("https://b.example/"));
    icons.request({other});
    // The lookup of b.example was asked at generation 0 and is answered at generation 1. The
    // favicon of a.example was stored at generation 0, so it goes too.
    ++sourceGeneration;
    favicons.answer(1, test::PanelFixture::faviconBytes(QStringLiteral("b.example")));
    // A dropped answer is expected, so there is no signal to wait for.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(icons.icon(other, 1.0, Qt::gray).isFavicon);
    EXPECT_FALSE(icons.icon(tab, 1.0, Qt::gray).isFavicon) << "forgotten until asked again";
    // The third promise: a.example, b.example, then a.example again.
    icons.request({tab});
    EXPECT_EQ(favicons.promises.size(), 3) << "asked again after the source forgot";
}

TEST(TabIcons, AFaviconKeepsItsAspectRatio)
{
    QImage wide(64, 16, QImage::Format_ARGB32);
    wide.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    // The future is ready when it is returned, so the icon can be read right after request().
    TabIcons icons([bytes](const Tab &) { return QtFuture::makeReadyFuture(std::optional(bytes)); },
                   test::PanelFixture::noBrowserIcons());
    const Tab tab = tabOf(BrowserKind::chromium, QStringLiteral("https://wide.example/"));
    icons.request({tab});
    const QPixmap pixmap = icons.icon(tab, 1.0, Qt::gray).pixmap;
    EXPECT_EQ(pixmap.width(), TabIcons::side);
    // 64 by 16 scaled to the full side in width gives side × 16 / 64, a quarter of it, in height;
    // half a pixel is left for rounding.
    EXPECT_NEAR(pixmap.height(), TabIcons::side / 4.0, 0.5);
}

// Every site has a favicon, of its own bytes: a browser's Favicons database seen through the
// store, without the database.
class EverySiteHasAFavicon final : public ChromiumFaviconStore {
public:
    explicit EverySiteHasAFavicon(const FileManager &files)
        : ChromiumFaviconStore(files)
        , image_(test::PanelFixture::faviconBytes(QStringLiteral("site.example")))
    {
    }
    std::optional<QByteArray> favicon(const QString &, const QString &, BrowserKind) override
    {
        ++lookups;
        // Returning image_ itself would share one buffer among all answers, and the memory test
        // would see no growth however many were kept.
        return QByteArray(image_.constData(), image_.size()); // a copy, as each row read is
    }
    // Atomic, so that a lookup on another thread can be counted while the test reads the number.
    std::atomic<int> lookups = 0;

private:
    const QByteArray image_;
};

// Grants each read with a folder that does not exist, which is enough because the fake store
// ignores the paths it is given.
class AnyFolderReadable final : public DataFolderAccess {
public:
    bool readDataFolder(BrowserKind, const std::function<void(const QString &)> &read) override
    {
        read(QStringLiteral("/nonexistent"));
        return true;
    }
};

// The memory the process holds in RAM, or 0 if it cannot be read. Freed heap pages are handed back
// first, so that they do not count as kept.
qint64 residentBytes()
{
    ::malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field is the number of resident pages: 5,000 pages of 4,096 bytes are 20,480,000
    // bytes.
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// The panel opened over and over, each time on 500 sites it has not seen: what the favicon
// service and the rows keep stays within a few MB, where keeping every answer grows by
// hundreds; the sites seen longest ago are looked up again when they come back.
TEST(TabIcons, AHundredThousandSitesKeepTheMemoryBounded)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: the resident size says "
                    "nothing about what the caches hold";
#endif
    LinuxFileManager files;
    AnyFolderReadable folders;
    auto store = std::make_shared<EverySiteHasAFavicon>(files);
    FaviconService service(folders, store);
    TabIcons icons([&service](const Tab &tab) { return service.favicon(tab); },
                   test::PanelFixture::noBrowserIcons(),
                   [&service] { return service.generation(); });
    qsizetype arrived = 0;
    QEventLoop waiting;
    // Connected before the handler in open(), and Qt calls handlers in the order of connection, so
    // the count is already raised when that one compares it.
    QObject::connect(&icons, &TabIcons::changed, [&] { ++arrived; });
    constexpr int sitesPerOpen = 500;
    constexpr int opens = 200;
    const auto open = [&](int first) {
        QList<Tab> tabs;
        for (int site = first; site < first + sitesPerOpen; ++site)
            tabs << tabOf(BrowserKind::chrome, QStringLiteral("https://site%1.example/").arg(site));
        const qsizetype expected = arrived + sitesPerOpen;
        // Woken by each answer, not polled: 100,000 of them come one by one.
        const QMetaObject::Connection done = QObject::connect(&icons, &TabIcons::changed, [&] {
            if (arrived == expected)
                waiting.quit();
        });
        QTimer::singleShot(30'000, &waiting, &QEventLoop::quit);
        icons.request(tabs);
        waiting.exec();
        QObject::disconnect(done);
        ASSERT_EQ(arrived, expected);
        // What is kept must still cover the whole panel just opened, all 500 sites of it.
        for (const Tab &tab : tabs)
            ASSERT_TRUE(icons.icon(tab, 1.0, Qt::gray).isFavicon);
    };
    // The thread pools and the first caches made before the measure starts.
    ASSERT_NO_FATAL_FAILURE(open(-sitesPerOpen));
    // The warm-up used the sites -500 to -1, so the 200 × 500 opens below, sites 0 to 99,999, meet
    // none of them.
    const qint64 start = residentBytes();
    for (int i = 0; i < opens; ++i)
        ASSERT_NO_FATAL_FAILURE(open(i * sitesPerOpen));
    const qint64 growth = residentBytes() - start;
    EXPECT_LT(growth, 16 * 1024 * 1024) << growth / 1024 << " KiB more";

    // Site 0 was the first one measured. One more lookup for it shows that its answer was dropped
    // and not just kept out of the measure.
    const int lookups = store->lookups.load();
    icons.request({tabOf(BrowserKind::chrome, QStringLiteral("https://site0.example/"))});
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->lookups.load() == lookups + 1; }, 10'000))
        << "the oldest site was forgotten";
}

} // namespace
} // namespace pelorin
