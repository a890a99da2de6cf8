#include "core/browsers/FirefoxFaviconStore.h"

#include "support/ChromiumDatabaseWriter.h"
#include "support/DataTestHost.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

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

class FirefoxFaviconStoreTest : public ::testing::Test {
protected:
    QString favicons(const QString &profile) const
    {
        return dataDir + u'/' + profile + QStringLiteral("/favicons.sqlite");
    }
    std::optional<QByteArray> lookup(const QString &host) { return store.favicon(host, dataDir); }

    test::DataTestHost host;
    const QString dataDir = host.path(QStringLiteral(".mozilla/firefox"));
    FirefoxFaviconStore store{host.files};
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
    QDirIterator walk(QDir::tempPath(), {QStringLiteral("pelorin-firefox-favicons-*")},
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

} // namespace
} // namespace pelorin
