#include "core/browsers/FirefoxFaviconStore.h"

#include "platform/linux/desktop/LinuxPrivateCopyFolder.h"

#include "support/ChromiumDatabaseWriter.h"
#include "support/DataTestHost.h"
#include "support/RecordingLogSink.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

namespace pelorin {
namespace {

using test::solidPNG;

constexpr qint64 svgWidth = 65535;

// A favicons.sqlite with the tables and columns Firefox uses, written through an open connection
// that can stay open: in Firefox's exclusive WAL mode it keeps the file locked, and with automatic
// checkpoints off what it writes stays in the -wal file.
class FirefoxFavicons {
public:
    explicit FirefoxFavicons(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db_), SQLITE_OK);
        run("PRAGMA journal_mode = WAL");
        run("PRAGMA wal_autocheckpoint = 0");
        run("CREATE TABLE IF NOT EXISTS moz_icons (id INTEGER PRIMARY KEY, icon_url TEXT NOT NULL,"
            " fixed_icon_url_hash INTEGER NOT NULL DEFAULT 0, width INTEGER NOT NULL DEFAULT 0,"
            " root INTEGER NOT NULL DEFAULT 0, color INTEGER, expire_ms INTEGER NOT NULL DEFAULT 0,"
            " data BLOB)");
        run("CREATE TABLE IF NOT EXISTS moz_pages_w_icons (id INTEGER PRIMARY KEY,"
            " page_url TEXT NOT NULL, page_url_hash INTEGER NOT NULL DEFAULT 0)");
        run("CREATE TABLE IF NOT EXISTS moz_icons_to_pages (page_id INTEGER NOT NULL,"
            " icon_id INTEGER NOT NULL, expire_ms INTEGER NOT NULL DEFAULT 0,"
            " PRIMARY KEY (page_id, icon_id)) WITHOUT ROWID");
    }
    ~FirefoxFavicons() { sqlite3_close(db_); }

    void run(const char *sql)
    {
        EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    qint64 addIcon(const QString &iconURL, const QByteArray &data, qint64 width, bool root = false)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(
            db_, "INSERT INTO moz_icons (icon_url, width, root, data) VALUES (?, ?, ?, ?)", -1,
            &statement, nullptr);
        const QByteArray url = iconURL.toUtf8();
        sqlite3_bind_text(statement, 1, url.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, width);
        sqlite3_bind_int(statement, 3, root ? 1 : 0);
        sqlite3_bind_blob(statement, 4, data.constData(), int(data.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
        return sqlite3_last_insert_rowid(db_);
    }

    // The page, once, and its link to the icon.
    void link(const QString &pageURL, qint64 icon)
    {
        const QByteArray url = pageURL.toUtf8();
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db_,
                           "INSERT INTO moz_pages_w_icons (page_url) SELECT ?1 WHERE NOT EXISTS"
                           " (SELECT 1 FROM moz_pages_w_icons WHERE page_url = ?1)",
                           -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, url.constData(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
        sqlite3_prepare_v2(db_,
                           "INSERT INTO moz_icons_to_pages (page_id, icon_id) SELECT id, ?2"
                           " FROM moz_pages_w_icons WHERE page_url = ?1",
                           -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, url.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, icon);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }

    void addPageIcon(const QString &pageURL, const QByteArray &data, qint64 width)
    {
        link(pageURL, addIcon(pageURL + QStringLiteral("favicon.png"), data, width));
    }

private:
    sqlite3 *db_ = nullptr;
};

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

const QString copiesPrefix = QStringLiteral("pelorin-firefox-favicons");

// The copies live in a temporary folder of the test's own: the real one's are left alone.
class TemporaryFolderOfItsOwn {
public:
    TemporaryFolderOfItsOwn() { environment.set("TMPDIR", QFile::encodeName(folder.path())); }
    QTemporaryDir folder;
    test::ScopedEnvironment environment;
};

class FirefoxFaviconStoreTest : public ::testing::Test {
protected:
    QString favicons(const QString &profile) const
    {
        return dataDir + u'/' + profile + QStringLiteral("/favicons.sqlite");
    }
    std::optional<QByteArray> lookup(const QString &host) { return store.favicon(host, dataDir); }
    // Every file in the copy folders.
    QStringList copies() const
    {
        QStringList files;
        QDirIterator walk(temporary.folder.path(), QDir::Files | QDir::Hidden | QDir::System,
                          QDirIterator::Subdirectories);
        while (walk.hasNext())
            files << walk.next();
        return files;
    }

    test::DataTestHost host;
    const QString dataDir = host.path(QStringLiteral(".mozilla/firefox"));
    TemporaryFolderOfItsOwn temporary;
    FirefoxFaviconStore store{host.files, std::make_unique<LinuxPrivateCopyFolder>(copiesPrefix)};
};

TEST_F(FirefoxFaviconStoreTest, RootPageThenWidestBitmapThenTheSitesRootIcon)
{
    const QByteArray root16 = solidPNG(16, 0x111111), root32 = solidPNG(32, 0x222222);
    const QByteArray deep64 = solidPNG(64, 0x333333),
                     svg = "<svg xmlns='http://www.w3.org/2000/svg'/>";
    const QByteArray rootIcon = solidPNG(32, 0x444444), otherRoot = solidPNG(32, 0x555555);
    const QByteArray underscore = solidPNG(16, 0x666666), onlySvg = "<svg/>";
    {
        FirefoxFavicons db(favicons(QStringLiteral("abc.default-esr")));
        db.addPageIcon(QStringLiteral("https://site.test/"), root16, 16);
        db.addPageIcon(QStringLiteral("https://site.test/"), root32, 32);
        db.link(QStringLiteral("https://site.test/"),
                db.addIcon(QStringLiteral("https://site.test/icon.svg"), svg, svgWidth));
        db.addPageIcon(QStringLiteral("https://site.test/deep/page"), deep64, 64);
        db.addPageIcon(QStringLiteral("http://vector.test/a"), onlySvg, svgWidth);
        // No page of the site has an icon: the origin's root icon answers.
        db.addIcon(QStringLiteral("https://rooted.test/favicon.ico"), rootIcon, 32, true);
        db.addIcon(QStringLiteral("https://rooted.test.evil/favicon.ico"), otherRoot, 32, true);
        db.addIcon(QStringLiteral("https://unrooted.test/favicon.ico"), otherRoot, 32, false);
        db.addPageIcon(QStringLiteral("https://my_site.test/"), underscore, 16);
        db.addPageIcon(QStringLiteral("http://ported.test:8080/page"), deep64, 64);
    }
    EXPECT_EQ(lookup(QStringLiteral("site.test")), root32)
        << "root page, widest bitmap, not the SVG";
    EXPECT_EQ(lookup(QStringLiteral("vector.test")), onlySvg) << "an SVG when there is no bitmap";
    EXPECT_EQ(lookup(QStringLiteral("rooted.test")), rootIcon);
    EXPECT_EQ(lookup(QStringLiteral("unrooted.test")), std::nullopt) << "not a root icon";
    EXPECT_EQ(lookup(QStringLiteral("my_site.test")), underscore);
    EXPECT_EQ(lookup(QStringLiteral("ported.test")), deep64) << "the host on another port";
    EXPECT_EQ(lookup(QStringLiteral("ported.tes")), std::nullopt);
    // The host is text, not a pattern.
    EXPECT_EQ(lookup(QStringLiteral("my-site.test")), std::nullopt);
    EXPECT_EQ(lookup(QStringLiteral("x' OR 1=1 --")), std::nullopt);
    EXPECT_EQ(lookup(QString()), std::nullopt);
}

// While Firefox runs, its database is locked and what it wrote last is in the -wal file: the copy
// reads both, leaves the originals exactly as they were, and lives in a folder of ours (0700).
TEST_F(FirefoxFaviconStoreTest, ReadsALockedDatabaseAndItsLogFromAPrivateCopy)
{
    const QString path = favicons(QStringLiteral("p.default"));
    const QByteArray first = solidPNG(16, 0x0000ff), later = solidPNG(16, 0x00ff00);
    FirefoxFavicons running(path);
    running.run("PRAGMA locking_mode = EXCLUSIVE");
    running.addPageIcon(QStringLiteral("https://a.test/"), first, 16);
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    const QByteArray databaseBefore = digestOf(path), logBefore = digestOf(path + "-wal");
    const QStringList filesBefore = QFileInfo(path).dir().entryList(QDir::Files);

    EXPECT_EQ(lookup(QStringLiteral("a.test")), first);
    EXPECT_EQ(lookup(QStringLiteral("b.test")), std::nullopt);
    EXPECT_EQ(store.copiesMade(), 1) << "an unchanged database is copied once";
    EXPECT_EQ(digestOf(path), databaseBefore);
    EXPECT_EQ(digestOf(path + "-wal"), logBefore);
    EXPECT_EQ(QFileInfo(path).dir().entryList(QDir::Files), filesBefore)
        << "nothing added beside it";

    // Only the log changes: the copy is renewed and the cached "no favicon" goes with it.
    const qint64 databaseSize = QFileInfo(path).size();
    running.addPageIcon(QStringLiteral("https://b.test/"), later, 16);
    ASSERT_EQ(QFileInfo(path).size(), databaseSize);
    EXPECT_EQ(lookup(QStringLiteral("b.test")), later);
    EXPECT_EQ(store.copiesMade(), 2);

    QStringList copies;
    QDirIterator walk(QDir::tempPath(), {copiesPrefix + QStringLiteral("-*")},
                      QDir::Dirs | QDir::NoDotAndDotDot);
    while (walk.hasNext())
        copies << walk.next();
    ASSERT_FALSE(copies.isEmpty());
    for (const QString &folder : copies) {
        EXPECT_EQ(QFileInfo(folder).permissions() &
                      (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                  QFile::Permissions())
            << folder.toStdString();
    }
}

TEST_F(FirefoxFaviconStoreTest, ProfilesInTurnAndBrokenFilesGiveNothing)
{
    const QByteArray blue = solidPNG(16, 0x0000ff);
    test::writeFile(favicons(QStringLiteral("broken")), QByteArray(8192, '\x5a'));
    {
        FirefoxFavicons other(favicons(QStringLiteral("other")));
        other.addPageIcon(QStringLiteral("https://b.test/"), blue, 16);
    }
    ASSERT_TRUE(QDir().mkpath(favicons(QStringLiteral("folder"))));
    EXPECT_EQ(store.listProfileDirs(dataDir).size(), 2) << "the folder is skipped";
    EXPECT_EQ(lookup(QStringLiteral("b.test")), blue);
    EXPECT_EQ(lookup(QStringLiteral("a.test")), std::nullopt);
    EXPECT_EQ(store.favicon(QStringLiteral("b.test"), host.path(QStringLiteral("nowhere"))),
              std::nullopt);
}

// Only a profile's own regular files of a sane size are copied: a link is not followed to
// wherever it points, a huge file is not copied whole, a file of another user's is not read. A
// refusal is said once and not tried again until the file changes.
TEST_F(FirefoxFaviconStoreTest, CopiesOnlyTheUsersOwnRegularFilesWithinTheLimit)
{
    const QByteArray icon = solidPNG(16, 0x123456);
    const auto writeDatabase = [&](const QString &path) {
        FirefoxFavicons db(path);
        db.addPageIcon(QStringLiteral("https://a.test/"), icon, 16);
    };
    const QString elsewhere = host.path(QStringLiteral("elsewhere/favicons.sqlite"));
    writeDatabase(elsewhere);
    enum class Fault { databaseLinked, logLinked, huge, othersFile };
    const struct {
        const char *name;
        Fault fault;
    } cases[] = {
        {"database linked to another", Fault::databaseLinked},
        {"log linked to another file", Fault::logLinked},
        {"2 GiB database, sparse", Fault::huge},
        {"database of another user", Fault::othersFile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault == Fault::othersFile && ::geteuid() != 0)
            continue; // only root can give a file away
        const QString folder = host.path(QStringLiteral("case-%1").arg(int(c.fault)));
        const QString path = folder + QStringLiteral("/p.default/favicons.sqlite");
        QDir().mkpath(QFileInfo(path).path());
        switch (c.fault) {
        case Fault::databaseLinked:
            ASSERT_TRUE(QFile::link(elsewhere, path));
            break;
        case Fault::logLinked:
            writeDatabase(path);
            ASSERT_TRUE(QFile::link(elsewhere, path + QStringLiteral("-wal")));
            break;
        case Fault::huge:
            writeDatabase(path);
            ASSERT_TRUE(QFile::resize(path, qint64(2) << 30));
            break;
        case Fault::othersFile:
            writeDatabase(path);
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            break;
        }
        const test::RecordingLogSink log;
        EXPECT_EQ(store.favicon(QStringLiteral("a.test"), folder), std::nullopt);
        EXPECT_EQ(store.favicon(QStringLiteral("b.test"), folder), std::nullopt);
        EXPECT_EQ(store.copiesMade(), 0);
        EXPECT_EQ(log.records(QStringLiteral("pelorin.provider"), LogLevel::error).size(), 1)
            << "said once";
        for (const QString &copy : copies())
            EXPECT_LT(QFileInfo(copy).size(), qint64(1) << 20) << copy.toStdString();
    }
    // Once the file is one to copy, it is.
    const QString folder = host.path(QStringLiteral("case-%1").arg(int(Fault::databaseLinked)));
    const QString path = folder + QStringLiteral("/p.default/favicons.sqlite");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(elsewhere, path));
    EXPECT_EQ(store.favicon(QStringLiteral("a.test"), folder), icon);
    EXPECT_EQ(store.copiesMade(), 1);
}

// Quitting cancels the store's copies: a copy under way ends at once instead of running to the
// end of a large file, and leaves nothing behind.
TEST_F(FirefoxFaviconStoreTest, CancelEndsACopyUnderWay)
{
    const QString path = favicons(QStringLiteral("p.default"));
    {
        FirefoxFavicons db(path);
        db.addPageIcon(QStringLiteral("https://a.test/"), solidPNG(16, 0x00ff00), 16);
    }
    // 64 GiB of holes, under a limit raised for it: read in full, even at several gigabytes a
    // second, it would outlast the deadline below. Holes are copied as holes, so that the copy
    // takes no disk space however far it goes.
    ASSERT_TRUE(QFile::resize(path, qint64(64) << 30));
    FirefoxFaviconStore large(host.files, std::make_unique<LinuxPrivateCopyFolder>(copiesPrefix),
                              qint64(1) << 40);
    std::future<std::optional<QByteArray>> lookup = std::async(
        std::launch::async, [&] { return large.favicon(QStringLiteral("a.test"), dataDir); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copies().isEmpty(); }, 20'000))
        << "the copy did not begin";

    large.cancel();
    EXPECT_EQ(lookup.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the copy went on";
    EXPECT_EQ(lookup.get(), std::nullopt);
    EXPECT_EQ(large.copiesMade(), 0);
    EXPECT_EQ(copies(), QStringList()) << "what was copied is removed";
    EXPECT_EQ(large.favicon(QStringLiteral("a.test"), dataDir), std::nullopt)
        << "nothing is copied once cancelled";
}

} // namespace
} // namespace pelorin
