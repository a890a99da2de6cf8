#include "core/browsers/ChromeHistoryStore.h"
#include "core/browsers/ChromeProfileRegistry.h"
#include "core/browsers/ChromiumFaviconStore.h"
#include "core/browsers/FaviconService.h"
#include "core/permissions/BrowserDataAccess.h"
#include "platform/linux/desktop/BookmarkService.h"
#include "support/ChromiumDatabaseWriter.h"
#include "support/FakeHost.h"
#include "support/HeadlessChromium.h"
#include "support/MemoryUserDefaults.h"
#include "support/RealChromiumProfiles.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedFolderChooser.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace pelorin {
namespace {

using test::RealChromiumProfiles;

// Every bitmap Chromium stored for one page, read independently of the store.
QList<QByteArray> bitmapsOfPage(const QString &database, const QString &pageURL)
{
    QList<QByteArray> bitmaps;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT b.image_data FROM favicon_bitmaps b JOIN icon_mapping m ON "
                       "m.icon_id = b.icon_id WHERE m.page_url = ?",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, pageURL.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        bitmaps << QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                              sqlite3_column_bytes(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return bitmaps;
}

int widest(const QList<QByteArray> &pngs)
{
    int width = -1;
    for (const QByteArray &png : pngs)
        width = std::max(width, test::pngWidth(png));
    return width;
}

QString profileName(const QString &chromeDir, const QString &profile)
{
    QFile file(QDir(chromeDir).filePath(QStringLiteral("Local State")));
    file.open(QIODevice::ReadOnly);
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    return root["profile"]["info_cache"][profile]["name"].toString();
}

class BrowserDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::HeadlessChromium::isAvailable())
            GTEST_SKIP() << "Chromium is not installed";
        profiles = RealChromiumProfiles::shared();
        ASSERT_NE(profiles, nullptr) << RealChromiumProfiles::error().toStdString();
        host = std::make_unique<test::FakeHost>(profiles->home());
    }

    const RealChromiumProfiles *profiles = nullptr;
    std::unique_ptr<test::FakeHost> host;
};

TEST_F(BrowserDataTest, HistoryHoldsWhatEachProfileVisited)
{
    ChromeHistoryStore store(host->fileManager, profiles->chromeDir());
    const QStringList defaultURLs = RealChromiumProfiles::defaultProfileURLs();
    const QStringList profile1URLs = RealChromiumProfiles::profile1URLs();
    EXPECT_EQ(store.recentURLs(QStringLiteral("Default"), 5000),
              QSet<QString>(defaultURLs.cbegin(), defaultURLs.cend()));
    EXPECT_EQ(store.recentURLs(QStringLiteral("Profile 1"), 5000),
              QSet<QString>(profile1URLs.cbegin(), profile1URLs.cend()));
    // The most recent visit was the last page opened.
    EXPECT_EQ(
        ChromeHistoryStore::loadURLs(profiles->chromeDir() + QStringLiteral("/Default/History"), 1),
        QSet<QString>{defaultURLs.last()});
}

TEST_F(BrowserDataTest, FaviconOfEachHostIsTheWidestBitmapOfItsRootPage)
{
    ChromiumFaviconStore store(host->fileManager);
    const QString defaultFavicons = profiles->chromeDir() + QStringLiteral("/Default/Favicons");

    const QList<QByteArray> alphaRoot =
        bitmapsOfPage(defaultFavicons, QStringLiteral("http://alpha.test/"));
    const QList<QByteArray> alphaOther =
        bitmapsOfPage(defaultFavicons, QStringLiteral("http://alpha.test/other"));
    ASSERT_FALSE(alphaRoot.isEmpty());
    ASSERT_FALSE(alphaOther.isEmpty());
    // Chromium keeps several sizes of each icon; the other page's icon (another image) must not
    // win.
    ASSERT_GT(alphaRoot.size(), 1);
    for (const QByteArray &bitmap : alphaOther)
        ASSERT_FALSE(alphaRoot.contains(bitmap));

    const auto alpha =
        store.favicon(QStringLiteral("alpha.test"), profiles->chromeDir(), BrowserKind::chrome);
    ASSERT_TRUE(alpha.has_value());
    EXPECT_TRUE(alphaRoot.contains(*alpha));
    EXPECT_EQ(test::pngWidth(*alpha), widest(alphaRoot));

    const auto beta =
        store.favicon(QStringLiteral("beta.test"), profiles->chromeDir(), BrowserKind::chrome);
    ASSERT_TRUE(beta.has_value());
    EXPECT_TRUE(
        bitmapsOfPage(defaultFavicons, QStringLiteral("http://beta.test/")).contains(*beta) ||
        bitmapsOfPage(profiles->chromeDir() + QStringLiteral("/Profile 1/Favicons"),
                      QStringLiteral("http://beta.test/one"))
            .contains(*beta));

    EXPECT_FALSE(
        store.favicon(QStringLiteral("gamma.test"), profiles->chromeDir(), BrowserKind::chrome));
}

TEST_F(BrowserDataTest, WindowsAreNamedAfterTheProfileWhoseHistoryTheyMatch)
{
    ChromeHistoryStore store(host->fileManager, profiles->chromeDir());
    const auto localState = ChromeProfileRegistry::loadLocalState(profiles->chromeDir());
    ASSERT_TRUE(localState.has_value());
    ASSERT_TRUE(localState->profiles.contains(QStringLiteral("Default")));
    ASSERT_TRUE(localState->profiles.contains(QStringLiteral("Profile 1")));
    const QString defaultName = profileName(profiles->chromeDir(), QStringLiteral("Default"));
    const QString profile1Name = profileName(profiles->chromeDir(), QStringLiteral("Profile 1"));
    ASSERT_FALSE(defaultName.isEmpty());
    ASSERT_NE(defaultName, profile1Name);

    const QMap<qint64, QString> map = ChromeProfileRegistry::windowProfileMap(
        {{1, {QStringLiteral("http://beta.test/one"), QStringLiteral("chrome://newtab/")}},
         {2, {QStringLiteral("http://alpha.test/"), QStringLiteral("http://alpha.test/other")}},
         {3, {QStringLiteral("about:blank")}}},
        store);
    EXPECT_EQ(map.value(1), profile1Name);
    EXPECT_EQ(map.value(2), defaultName);
    // No history match: the last active profiles decide, and window 3 lies beyond their list.
    EXPECT_EQ(map.value(3),
              ChromeProfileRegistry::accountDisplayString(localState->lastActiveProfiles.value(0),
                                                          *localState, profiles->chromeDir()));
}

TEST_F(BrowserDataTest, FaviconServiceReadsTheDataDirectoryDirectly)
{
    test::MemoryUserDefaults defaults;
    BookmarkService bookmarks;
    test::ScriptedFolderChooser chooser; // never chooses
    BrowserDataAccess access(host->fileManager, defaults, bookmarks, chooser);
    EXPECT_EQ(access.accessKind(BrowserKind::chrome), AccessKind::direct);
    FaviconService service(access, std::make_shared<ChromiumFaviconStore>(host->fileManager));
    Tab tab;
    tab.browser = BrowserKind::chrome;
    tab.url = QStringLiteral("http://ALPHA.test:8080/some/page");
    QFuture<std::optional<QByteArray>> future = service.favicon(tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10'000));
    ASSERT_TRUE(future.result().has_value());
    EXPECT_TRUE(bitmapsOfPage(profiles->chromeDir() + QStringLiteral("/Default/Favicons"),
                              QStringLiteral("http://alpha.test/"))
                    .contains(*future.result()));
}

struct CtlRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CtlRun runCtl(const RealChromiumProfiles &profiles, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), profiles.home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), profiles.configHome());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PELORIN_CTL), arguments);
    process.waitForFinished(30'000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST_F(BrowserDataTest, CtlFaviconWritesTheImageOrSaysThereIsNone)
{
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("alpha.png"));
    const CtlRun found =
        runCtl(*profiles, {QStringLiteral("favicon"), QStringLiteral("https://alpha.test/x"),
                           QStringLiteral("--browser"), QStringLiteral("chrome"),
                           QStringLiteral("--out"), file});
    ASSERT_EQ(found.exitCode, 0) << found.err.toStdString();
    QFile image(file);
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    const QByteArray bytes = image.readAll();
    EXPECT_EQ(found.out, QByteArray::number(bytes.size()) + " bytes, png\n");

    const CtlRun missing =
        runCtl(*profiles, {QStringLiteral("favicon"), QStringLiteral("https://gamma.test/"),
                           QStringLiteral("--browser"), QStringLiteral("chrome")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "pelorin-ctl: favicon: no favicon for gamma.test in Google Chrome\n");
    EXPECT_TRUE(missing.out.isEmpty());

    const CtlRun other =
        runCtl(*profiles, {QStringLiteral("favicon"), QStringLiteral("https://alpha.test/"),
                           QStringLiteral("--browser"), QStringLiteral("brave")});
    EXPECT_EQ(other.exitCode, 1);
}

TEST_F(BrowserDataTest, CtlProfilesMapsWindowsToAccounts)
{
    QTemporaryDir dir;
    const QString windows = dir.filePath(QStringLiteral("windows.json"));
    QFile file(windows);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([["http://alpha.test/"], ["http://beta.test/two", "http://beta.test/one"]])");
    file.close();

    const CtlRun run = runCtl(*profiles, {QStringLiteral("profiles"), QStringLiteral("--windows"),
                                          windows, QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray expected{
        QJsonObject{{"windowIndex", 1},
                    {"accountHint", profileName(profiles->chromeDir(), "Default")}},
        QJsonObject{{"windowIndex", 2},
                    {"accountHint", profileName(profiles->chromeDir(), "Profile 1")}}};
    EXPECT_EQ(QJsonDocument::fromJson(run.out).array(), expected);

    const CtlRun bad = runCtl(*profiles, {QStringLiteral("profiles"), QStringLiteral("--windows"),
                                          dir.filePath(QStringLiteral("missing.json"))});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.startsWith("pelorin-ctl: profiles: cannot read"));
}

} // namespace
} // namespace pelorin
