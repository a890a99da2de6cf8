#include "core/permissions/BrowserDataAccess.h"

#include "platform/linux/desktop/BookmarkService.h"
#include "support/DataTestHost.h"
#include "support/MemoryUserDefaults.h"
#include "support/RecordingLogSink.h"
#include "support/ScriptedFolderChooser.h"

#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

const QString chromeKey = QStringLiteral("browser.dataAccess.bookmark.v1.chrome");

class BrowserDataAccessTest : public ::testing::Test {
protected:
    std::unique_ptr<BrowserDataAccess> launch()
    {
        return std::make_unique<BrowserDataAccess>(host.files, defaults, bookmarks, chooser);
    }
    QString makeFolder(const QString &relative)
    {
        const QString path = host.path(relative);
        QDir().mkpath(path);
        return path;
    }
    QByteArray grantFor(const QString &folder) { return *bookmarks.createBookmark(folder).data; }
    // A failure the caller cannot see leaves an error in the log that names the browser.
    bool errorLoggedFor(BrowserKind browser) const
    {
        const QList<test::LogRecord> errors =
            log.records(QStringLiteral("pelorin.app"), LogLevel::error);
        return std::any_of(errors.cbegin(), errors.cend(), [&](const test::LogRecord &record) {
            return record.text.contains(browser.rawValue());
        });
    }

    test::DataTestHost host;
    test::RecordingLogSink log;
    test::MemoryUserDefaults defaults;
    BookmarkService bookmarks;
    test::ScriptedFolderChooser chooser;
};

// Firefox's profiles are read where Firefox keeps them: ~/.mozilla/firefox while it exists, else
// the configuration folder's mozilla/firefox.
TEST_F(BrowserDataAccessTest, FirefoxIsReadFromTheProfileRootItUses)
{
    auto access = launch();
    const auto folderRead = [&] {
        QString read;
        access->readDataFolder(BrowserKind::firefox, [&](const QString &folder) { read = folder; });
        return read;
    };
    EXPECT_EQ(access->accessKind(BrowserKind::firefox), AccessKind::none);
    EXPECT_EQ(folderRead(), QString());
    const QString xdg = makeFolder(QStringLiteral(".config/mozilla/firefox"));
    EXPECT_EQ(access->accessKind(BrowserKind::firefox), AccessKind::direct);
    EXPECT_EQ(folderRead(), xdg);
    const QString legacy = makeFolder(QStringLiteral(".mozilla/firefox"));
    EXPECT_EQ(folderRead(), legacy);
}

TEST_F(BrowserDataAccessTest, CorruptOrUnresolvableGrantsAreRemovedAtStartUp)
{
    const QString braveGrant = makeFolder(QStringLiteral("brave-grant"));
    const QString gone = makeFolder(QStringLiteral("gone"));
    defaults.setData(chromeKey, "corrupt \x01 bytes");
    defaults.setData(QStringLiteral("browser.dataAccess.bookmark.v1.edge"), grantFor(gone));
    defaults.setData(QStringLiteral("browser.dataAccess.bookmark.v1.brave"), grantFor(braveGrant));
    QDir(gone).removeRecursively();

    auto access = launch();
    EXPECT_EQ(access->grantedBrowsers(), QSet<BrowserKind>{BrowserKind::brave});
    EXPECT_FALSE(defaults.values.contains(chromeKey));
    EXPECT_FALSE(defaults.values.contains(QStringLiteral("browser.dataAccess.bookmark.v1.edge")));
    EXPECT_TRUE(errorLoggedFor(BrowserKind::chrome));
    EXPECT_TRUE(errorLoggedFor(BrowserKind::edge));
    EXPECT_FALSE(errorLoggedFor(BrowserKind::brave));
    EXPECT_EQ(access->accessKind(BrowserKind::chrome), AccessKind::none);
    makeFolder(QStringLiteral(".config/google-chrome"));
    EXPECT_EQ(access->accessKind(BrowserKind::chrome), AccessKind::direct);
    EXPECT_EQ(access->accessKind(BrowserKind::brave), AccessKind::bookmark);
    EXPECT_EQ(access->accessKind(BrowserKind::safari), AccessKind::none);
    EXPECT_EQ(access->resolveURL(BrowserKind::brave), braveGrant);
}

TEST_F(BrowserDataAccessTest, StaleGrantIsRefreshedAndRewritten)
{
    const QString folder = makeFolder(QStringLiteral("grant"));
    const QByteArray original = grantFor(folder);
    defaults.setData(chromeKey, original);
    QDir().mkpath(folder + QStringLiteral(".new"));
    QDir(folder).removeRecursively();
    QDir().rename(folder + QStringLiteral(".new"), folder);

    auto access = launch();
    EXPECT_TRUE(access->grantedBrowsers().contains(BrowserKind::chrome));
    EXPECT_EQ(defaults.dataForKey(chromeKey), grantFor(folder));
    EXPECT_NE(defaults.dataForKey(chromeKey), original);
    EXPECT_EQ(access->resolveURL(BrowserKind::chrome), folder);
}

TEST_F(BrowserDataAccessTest, RequestAccessStoresTheChosenFolder)
{
    auto access = launch();
    QSignalSpy changed(access.get(), &BrowserDataAccess::grantedBrowsersChanged);
    const QString chosen = makeFolder(QStringLiteral("elsewhere"));
    chooser.answer = chosen;
    access->requestAccess(BrowserKind::chrome);

    ASSERT_EQ(chooser.requests.size(), 1);
    const FolderChooserRequest &request = chooser.requests.first();
    EXPECT_EQ(request.message, u"Grant read access to Google Chrome's data folder so Pelorin can "
                               u"show favicons next to your tabs.");
    EXPECT_EQ(request.prompt, u"Grant Access");
    EXPECT_EQ(request.directory, host.chromeDir());
    EXPECT_TRUE(!request.canChooseFiles && request.canChooseDirectories &&
                !request.allowsMultipleSelection && !request.canCreateDirectories &&
                request.showsHiddenFiles);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(access->accessKind(BrowserKind::chrome), AccessKind::bookmark);
    EXPECT_EQ(access->resolveURL(BrowserKind::chrome), chosen);
    EXPECT_EQ(defaults.dataForKey(chromeKey), grantFor(chosen));

    // A relaunch finds the grant; revoking removes it for good.
    auto relaunched = launch();
    EXPECT_EQ(relaunched->grantedBrowsers(), QSet<BrowserKind>{BrowserKind::chrome});
    QSignalSpy revoked(relaunched.get(), &BrowserDataAccess::grantedBrowsersChanged);
    relaunched->revokeAccess(BrowserKind::chrome);
    EXPECT_EQ(revoked.size(), 1);
    EXPECT_FALSE(defaults.values.contains(chromeKey));
    EXPECT_EQ(relaunched->resolveURL(BrowserKind::chrome), std::nullopt);
    EXPECT_TRUE(launch()->grantedBrowsers().isEmpty());
}

TEST_F(BrowserDataAccessTest, RefusedRequestsChangeNothing)
{
    auto access = launch();
    QSignalSpy changed(access.get(), &BrowserDataAccess::grantedBrowsersChanged);

    access->requestAccess(BrowserKind::safari);
    EXPECT_TRUE(chooser.requests.isEmpty());
    EXPECT_TRUE(errorLoggedFor(BrowserKind::safari));

    access->requestAccess(BrowserKind::chrome); // cancelled
    EXPECT_EQ(chooser.requests.size(), 1);
    EXPECT_FALSE(errorLoggedFor(BrowserKind::chrome)) << "cancelling is no error";

    const QString file = host.path(QStringLiteral("a-file"));
    test::writeFile(file, "x");
    chooser.answer = file;
    access->requestAccess(BrowserKind::chrome);
    EXPECT_EQ(chooser.requests.size(), 2);
    EXPECT_TRUE(errorLoggedFor(BrowserKind::chrome));

    EXPECT_TRUE(defaults.values.isEmpty());
    EXPECT_TRUE(access->grantedBrowsers().isEmpty());
    EXPECT_EQ(changed.size(), 0);
}

// Runs withAccess on a background thread, as the favicon lookups do, and returns the folder the
// body was given.
std::optional<QString> folderGiven(BrowserDataAccess &access, BrowserKind browser)
{
    QFuture<std::optional<QString>> future = QtConcurrent::run([&access, browser] {
        return access.withAccess(browser, [](const QString &folder) { return folder; });
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10'000));
    return future.result();
}

TEST_F(BrowserDataAccessTest, WithAccessPrefersTheReadableDataDirectoryOverAGrant)
{
    const QString grant = makeFolder(QStringLiteral("grant"));
    defaults.setData(chromeKey, grantFor(grant));
    auto access = launch();
    EXPECT_EQ(folderGiven(*access, BrowserKind::chrome), grant) << "data directory missing";

    makeFolder(QStringLiteral(".config/google-chrome"));
    EXPECT_EQ(access->accessKind(BrowserKind::chrome), AccessKind::bookmark);
    EXPECT_EQ(folderGiven(*access, BrowserKind::chrome), host.chromeDir());
    EXPECT_EQ(access->withAccess(BrowserKind::chrome, [](const QString &folder) { return folder; }),
              host.chromeDir())
        << "on the main thread too";
}

TEST_F(BrowserDataAccessTest, WithAccessGivesNothingWithoutAReadableFolder)
{
    const QString grant = makeFolder(QStringLiteral("grant"));
    defaults.setData(chromeKey, grantFor(grant));
    auto access = launch();
    EXPECT_EQ(folderGiven(*access, BrowserKind::edge), std::nullopt);
    EXPECT_EQ(folderGiven(*access, BrowserKind::safari), std::nullopt);

    QDir(grant).removeRecursively();
    EXPECT_EQ(folderGiven(*access, BrowserKind::chrome), std::nullopt);
    EXPECT_TRUE(errorLoggedFor(BrowserKind::chrome));
}

} // namespace
} // namespace pelorin
