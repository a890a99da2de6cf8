#include "core/browsers/FaviconService.h"

#include "core/browsers/ChromiumFaviconStore.h"
#include "core/permissions/BrowserDataAccess.h"
#include "platform/linux/desktop/BookmarkService.h"
#include "support/DataTestHost.h"
#include "support/MemoryUserDefaults.h"
#include "support/ScriptedFolderChooser.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// A store that counts its lookups, answers from a table, and can hold lookups until released.
class CountingStore final : public ChromiumFaviconStore {
public:
    explicit CountingStore(const FileManager &files)
        : ChromiumFaviconStore(files)
    {
    }

    struct Call {
        QString host;
        QString folder;
        BrowserKind browser;
        QThread *thread;
    };

    std::optional<QByteArray> favicon(const QString &host, const QString &folder,
                                      BrowserKind browser) override
    {
        {
            const QMutexLocker locker(&mutex_);
            calls_ << Call{host, folder, browser, QThread::currentThread()};
        }
        if (holding.load())
            gate.acquire();
        return answers.value(host);
    }

    QList<Call> calls() const
    {
        const QMutexLocker locker(&mutex_);
        return calls_;
    }

    QHash<QString, std::optional<QByteArray>> answers;
    std::atomic<bool> holding = false;
    QSemaphore gate;

private:
    mutable QMutex mutex_;
    QList<Call> calls_;
};

Tab tabOf(BrowserKind browser, const QString &url)
{
    Tab tab;
    tab.browser = browser;
    tab.url = url;
    return tab;
}

// The answer; a failure, not a wait without end, when there is none.
std::optional<QByteArray> await(QFuture<std::optional<QByteArray>> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 10'000)) {
        ADD_FAILURE() << "no answer within 10 s";
        return std::nullopt;
    }
    return future.result();
}

class FaviconServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(host.chromeDir());
        QDir().mkpath(host.home.configHome() + QStringLiteral("/chromium"));
        store->answers.insert(QStringLiteral("site.test"), QByteArray("icon"));
    }

    // A lookup still held when a case stopped at a failed assertion would keep the service's
    // destructor waiting for it.
    void TearDown() override
    {
        store->holding = false;
        store->gate.release(100);
    }

    test::DataTestHost host;
    test::MemoryUserDefaults defaults;
    BookmarkService bookmarks;
    test::ScriptedFolderChooser chooser;
    BrowserDataAccess access{host.files, defaults, bookmarks, chooser};
    std::shared_ptr<CountingStore> store = std::make_shared<CountingStore>(host.files);
    FaviconService service{access, store};
};

TEST(FaviconServiceHost, IsTheLowerCaseHostOfHttpURLs)
{
    const std::vector<std::pair<const char *, std::optional<QString>>> cases{
        {"https://Example.COM:8443/path?q#f", "example.com"},
        {"HTTP://www.example.com", "www.example.com"},
        {"http://user:pw@host.test/", "host.test"},
        {"about:blank", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"ftp://example.com/", std::nullopt},
        {"chrome://settings", std::nullopt},
        {"https://", std::nullopt},
        {"not a url at all", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[url, expected] : cases)
        EXPECT_EQ(FaviconService::host(QString::fromUtf8(url)), expected) << url;
}

TEST_F(FaviconServiceTest, UnsupportedTabsAreAnsweredWithoutALookup)
{
    EXPECT_EQ(await(service.favicon(tabOf(BrowserKind::safari, "https://site.test/"))),
              std::nullopt);
    EXPECT_EQ(await(service.favicon(tabOf(BrowserKind::chrome, "about:blank"))), std::nullopt);
    EXPECT_EQ(await(service.favicon(tabOf(BrowserKind::chrome, "file:///tmp/x.html"))),
              std::nullopt);
    EXPECT_TRUE(store->calls().isEmpty());
}

TEST_F(FaviconServiceTest, ConcurrentRequestsForOneKeyShareOneLookup)
{
    store->holding = true;
    auto first = service.favicon(tabOf(BrowserKind::chrome, "https://site.test/a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->calls().size() == 1; }, 10'000));
    auto second = service.favicon(tabOf(BrowserKind::chrome, "http://SITE.test/b"));
    auto otherBrowser = service.favicon(tabOf(BrowserKind::chromium, "https://site.test/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->calls().size() == 2; }, 10'000));
    QTest::qWait(50);
    EXPECT_FALSE(second.isFinished()) << "the second caller joins the running lookup";
    store->gate.release(2);

    EXPECT_EQ(await(first), QByteArray("icon"));
    EXPECT_EQ(await(second), QByteArray("icon"));
    EXPECT_EQ(await(otherBrowser), QByteArray("icon"));
    EXPECT_EQ(await(service.favicon(tabOf(BrowserKind::chrome, "https://site.test/c"))),
              QByteArray("icon"));

    const QList<CountingStore::Call> calls = store->calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].host, u"site.test");
    EXPECT_EQ(calls[0].folder, host.chromeDir());
    EXPECT_EQ(calls[1].browser, BrowserKind::chromium);
    for (const CountingStore::Call &call : calls)
        EXPECT_NE(call.thread, QCoreApplication::instance()->thread());
}

TEST_F(FaviconServiceTest, KnownAnswersComeBackFinished)
{
    EXPECT_EQ(await(service.favicon(tabOf(BrowserKind::chrome, "https://site.test/a"))),
              QByteArray("icon"));
    EXPECT_EQ(await(service.favicon(tabOf(BrowserKind::chrome, "https://none.test/"))),
              std::nullopt);

    const auto found = service.favicon(tabOf(BrowserKind::chrome, "https://Site.test/b"));
    const auto absent = service.favicon(tabOf(BrowserKind::chrome, "https://none.test/x"));
    ASSERT_TRUE(found.isFinished());
    ASSERT_TRUE(absent.isFinished());
    EXPECT_EQ(found.result(), QByteArray("icon"));
    EXPECT_EQ(absent.result(), std::nullopt);
    EXPECT_EQ(store->calls().size(), 2);
}

TEST_F(FaviconServiceTest, AbsentAnswersAreCachedUntilInvalidate)
{
    const Tab tab = tabOf(BrowserKind::chrome, "https://none.test/");
    EXPECT_EQ(await(service.favicon(tab)), std::nullopt);
    EXPECT_EQ(await(service.favicon(tab)), std::nullopt);
    EXPECT_EQ(store->calls().size(), 1);

    // Held in the store, the new lookup shows the cached answer was forgotten at once.
    store->answers.insert(QStringLiteral("none.test"), QByteArray("late"));
    store->holding = true;
    service.invalidate();
    auto again = service.favicon(tab);
    EXPECT_FALSE(again.isFinished()) << "forgotten at once, looked up again";
    store->gate.release();
    EXPECT_EQ(await(again), QByteArray("late"));
    EXPECT_EQ(await(service.favicon(tab)), QByteArray("late"));
    EXPECT_EQ(store->calls().size(), 2);
}

TEST_F(FaviconServiceTest, ALookupRunningDuringInvalidateStillStoresItsResult)
{
    store->holding = true;
    const Tab tab = tabOf(BrowserKind::chrome, "https://site.test/");
    auto running = service.favicon(tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->calls().size() == 1; }, 10'000));
    service.invalidate();
    store->gate.release();
    EXPECT_EQ(await(running), QByteArray("icon"));
    EXPECT_EQ(await(service.favicon(tab)), QByteArray("icon"));
    EXPECT_EQ(store->calls().size(), 1);
}

TEST_F(FaviconServiceTest, WithoutAReadableDataDirectoryTheGrantedFolderIsSearched)
{
    QDir(host.chromeDir()).removeRecursively();
    const Tab tab = tabOf(BrowserKind::chrome, "https://site.test/");
    EXPECT_EQ(await(service.favicon(tab)), std::nullopt);
    EXPECT_TRUE(store->calls().isEmpty()) << "no folder, no store lookup";

    const QString granted = host.path(QStringLiteral("granted"));
    QDir().mkpath(granted);
    chooser.answer = granted;
    access.requestAccess(BrowserKind::chrome);
    service.invalidate();
    EXPECT_EQ(await(service.favicon(tab)), QByteArray("icon"));
    ASSERT_EQ(store->calls().size(), 1);
    EXPECT_EQ(store->calls().first().folder, granted);
}

// Past the bound, the answers used longest ago are the ones forgotten: a site shown at every
// open stays answered at once however many others come and go, and a few huge favicons push
// out others rather than growing the memory.
TEST_F(FaviconServiceTest, TheAnswersUsedLongestAgoAreForgottenFirst)
{
    const Tab kept = tabOf(BrowserKind::chrome, "https://site.test/");
    const Tab firstOther = tabOf(BrowserKind::chrome, "https://other0.test/");
    ASSERT_EQ(await(service.favicon(kept)), QByteArray("icon"));
    // Each answer comes from the service's own threads: waited for without polling.
    const auto lookUp = [&](const QString &url) {
        service.favicon(tabOf(BrowserKind::chrome, url)).waitForFinished();
    };
    for (int i = 0; i <= FaviconService::maxCachedAnswers; ++i) {
        lookUp(QStringLiteral("https://other%1.test/").arg(i));
        if (i % 100 == 0) {
            ASSERT_TRUE(service.favicon(kept).isFinished()) << "used again, so kept";
        }
    }
    EXPECT_TRUE(service.favicon(kept).isFinished());
    EXPECT_FALSE(service.favicon(firstOther).isFinished()) << "forgotten: looked up again";
    EXPECT_LE(service.cacheUse().answers, FaviconService::maxCachedAnswers);

    const QByteArray huge(512 * 1024, 'h');
    for (int i = 0; i < 20; ++i)
        store->answers.insert(QStringLiteral("huge%1.test").arg(i), huge);
    for (int i = 0; i < 20; ++i)
        lookUp(QStringLiteral("https://huge%1.test/").arg(i));
    EXPECT_LE(service.cacheUse().bytes, FaviconService::maxCachedBytes);
    EXPECT_GT(service.cacheUse().bytes, FaviconService::maxCachedBytes / 2);
}

} // namespace
} // namespace pelorin
