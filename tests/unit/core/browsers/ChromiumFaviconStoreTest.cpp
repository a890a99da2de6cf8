/*
 * Builds Favicons databases for one or more profiles in a single data folder and checks which
 * image ChromiumFaviconStore returns for a host. The store lists the profiles that have such a
 * file and searches them in turn until one has an image for the host. What it learns from a file,
 * "no favicon" included, is kept until that file's modification time changes. The caching tests
 * therefore look up once to fill the cache, rewrite files with their times kept, and look up
 * again.
 */
#include "core/browsers/ChromiumFaviconStore.h"

#include "support/ChromiumDatabaseWriter.h"
#include "support/DataTestHost.h"
#include "support/RecordingLogSink.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pelorin {
namespace {

using test::ChromiumDatabaseWriter;
using test::solidPNG;
using Layout = ChromiumDatabaseWriter::Layout;

class ChromiumFaviconStoreTest : public ::testing::Test {
protected:
    QString favicons(const QString &profile) const
    {
        return dataDir + u'/' + profile + QStringLiteral("/Favicons");
    }
    // The parameter hides the fixture's member of the same name, so the folder has to come from
    // dataDir here.
    std::optional<QByteArray> lookup(const QString &host)
    {
        return store.favicon(host, dataDir, BrowserKind::chrome);
    }

    test::DataTestHost host;
    test::RecordingLogSink log;
    // Taken from the host, so it has to stay declared after it.
    const QString dataDir = host.chromeDir();
    ChromiumFaviconStore store{host.files};
};

TEST_F(ChromiumFaviconStoreTest, ChoosesTheRowByPageAndWidth)
{
    // The images differ in colour or width, so comparing bytes shows which row an answer came
    // from.
    const QByteArray rootHttps16 = solidPNG(16, 0x111111), rootHttps32 = solidPNG(32, 0x222222);
    const QByteArray otherHttps64 = solidPNG(64, 0x333333), rootHttp64 = solidPNG(64, 0x444444);
    const QByteArray httpOnly = solidPNG(16, 0x555555), httpPage = solidPNG(32, 0x666666);
    const QByteArray underscore = solidPNG(16, 0x777777);
    {
        ChromiumDatabaseWriter db(favicons(QStringLiteral("Default")), Layout::favicons);
        const qint64 root = db.addFavicon(QStringLiteral("https://site.test/"), rootHttps16, 16);
        db.addBitmap(root, rootHttps32, 32);
        db.addFavicon(QStringLiteral("https://site.test/deep/page"), otherHttps64, 64);
        db.addFavicon(QStringLiteral("http://site.test/"), rootHttp64, 64);
        db.addFavicon(QStringLiteral("http://plain.test/page"), httpPage, 32);
        db.addFavicon(QStringLiteral("http://plainer.test/"), httpOnly, 16);
        // Empty image data in the best row: the next row is used.
        const qint64 empty =
            db.addFavicon(QStringLiteral("https://empty.test/"), QByteArray(""), 64);
        // A null array beside the empty one above: the rows of width 64 and 48 must both be passed
        // over before the one of width 16 is used.
        db.addBitmap(empty, QByteArray(), 48);
        db.addBitmap(empty, httpOnly, 16);
        db.addFavicon(QStringLiteral("https://my_site.test/"), underscore, 16);
    }
    // The page counts before the width: the https root wins with 32 although the deeper https page
    // and the http root both offer 64. Between the root's own two rows, 32 beats 16.
    EXPECT_EQ(lookup(QStringLiteral("site.test")), rootHttps32);
    // With no https row and no root page, any http page of the host will do.
    EXPECT_EQ(lookup(QStringLiteral("plain.test")), httpPage);
    EXPECT_EQ(lookup(QStringLiteral("plainer.test")), httpOnly);
    EXPECT_EQ(lookup(QStringLiteral("empty.test")), httpOnly);
    EXPECT_EQ(lookup(QStringLiteral("my_site.test")), underscore);
    // LIKE's own rules apply to the host: the underscore matches any one character.
    EXPECT_EQ(lookup(QStringLiteral("my-site.test")), std::nullopt);
    // A wildcard works only in the host asked for, not in the stored URL, so "my-site.test" above
    // finds nothing. Here the underscore matches, but the x stands where the stored URL has a dot,
    // and in LIKE a letter matches only itself.
    EXPECT_EQ(lookup(QStringLiteral("my_sitextest")), std::nullopt);
    EXPECT_EQ(lookup(QStringLiteral("other.test")), std::nullopt);
    // A host that tries to change the statement is only ever a bound value.
    EXPECT_EQ(lookup(QStringLiteral("x' OR 1=1 --")), std::nullopt);
    EXPECT_EQ(lookup(QString()), std::nullopt);
    // An unknown, odd or null host is an ordinary miss and must not be logged as an error.
    EXPECT_TRUE(log.records().isEmpty());
}

TEST_F(ChromiumFaviconStoreTest, AnswersStayCachedWhileTheFileTimeIsUnchanged)
{
    const QByteArray red = solidPNG(16, 0xff0000), blue = solidPNG(16, 0x0000ff);
    {
        ChromiumDatabaseWriter a(favicons(QStringLiteral("A")), Layout::favicons);
        a.addFavicon(QStringLiteral("https://a.test/"), red, 16);
        ChromiumDatabaseWriter b(favicons(QStringLiteral("B")), Layout::favicons);
        b.addFavicon(QStringLiteral("https://b.test/"), blue, 16);
    }
    // These two lookups fill the cache. Finding one host in its own profile can also leave a
    // remembered miss for it in the other.
    EXPECT_EQ(lookup(QStringLiteral("a.test")), red);
    EXPECT_EQ(lookup(QStringLiteral("b.test")), blue);

    // New contents with the old times: the cached answers stay, "no favicon" included.
    const QByteArray green = solidPNG(16, 0x00ff00), white = solidPNG(16, 0xffffff);
    // Both files now hold both hosts in new colours. Reading either one again would give green or
    // white, so red and blue below show that neither the hits nor the misses were looked up
    // afresh.
    for (const QString &profile : {QStringLiteral("A"), QStringLiteral("B")}) {
        test::keepingModificationTime(favicons(profile), [&] {
            ChromiumDatabaseWriter db(favicons(profile), Layout::favicons);
            db.addFavicon(QStringLiteral("https://a.test/"), green, 16);
            db.addFavicon(QStringLiteral("https://b.test/"), white, 16);
        });
    }
    EXPECT_EQ(lookup(QStringLiteral("a.test")), red);
    EXPECT_EQ(lookup(QStringLiteral("b.test")), blue);
}

TEST_F(ChromiumFaviconStoreTest, TouchingOneProfileKeepsTheOtherProfilesCache)
{
    const QByteArray old = solidPNG(16, 0x010101), fresh = solidPNG(16, 0x020202);
    for (const QString &profile : {QStringLiteral("A"), QStringLiteral("B")}) {
        ChromiumDatabaseWriter db(favicons(profile), Layout::favicons);
        // The lower-case profile name becomes the host, so each host is found in exactly one
        // profile.
        db.addFavicon(QStringLiteral("https://") + profile.toLower() + QStringLiteral(".test/"),
                      old, 16);
    }
    EXPECT_EQ(lookup(QStringLiteral("a.test")), old);
    EXPECT_EQ(lookup(QStringLiteral("b.test")), old);
    for (const QString &profile : {QStringLiteral("A"), QStringLiteral("B")}) {
        test::keepingModificationTime(favicons(profile), [&] {
            ChromiumDatabaseWriter db(favicons(profile), Layout::favicons);
            db.addFavicon(QStringLiteral("https://") + profile.toLower() + QStringLiteral(".test/"),
                          fresh, 16);
        });
    }
    // Both files have new contents by now, but only A's time moves. If the cache were dropped as a
    // whole, b.test would come back fresh as well.
    test::touch(favicons(QStringLiteral("A")));
    EXPECT_EQ(lookup(QStringLiteral("a.test")), fresh);
    EXPECT_EQ(lookup(QStringLiteral("b.test")), old) << "B's cache survives A's change";
}

TEST_F(ChromiumFaviconStoreTest, AbsentInFirstProfileIsCachedAndTheNextProfileIsSearched)
{
    const QByteArray blue = solidPNG(16, 0x0000ff);
    {
        // The writer adds no rows, so A is a sound database that simply has no answer for b.test.
        ChromiumDatabaseWriter a(favicons(QStringLiteral("A")), Layout::favicons);
    }
    {
        ChromiumDatabaseWriter b(favicons(QStringLiteral("B")), Layout::favicons);
        b.addFavicon(QStringLiteral("https://b.test/"), blue, 16);
    }
    EXPECT_EQ(lookup(QStringLiteral("b.test")), blue);
    // Breaking A without changing its time shows that A is not opened again.
    test::keepingModificationTime(favicons(QStringLiteral("A")),
                                  [&] { test::writeFile(favicons(QStringLiteral("A")), "junk"); });
    EXPECT_EQ(lookup(QStringLiteral("b.test")), blue);
    // Opening the junk file would have logged an error, so an empty log shows that the remembered
    // miss in A was used.
    EXPECT_TRUE(log.records().isEmpty());
}

TEST_F(ChromiumFaviconStoreTest, BrokenDatabasesAndFoldersGiveNothing)
{
    // Three files here are listed as profiles and fail on reading: bytes that are no database, an
    // empty file, and a database with the tables of a history. The folder and the FIFO must
    // already drop out when profiles are listed.
    test::writeFile(favicons(QStringLiteral("Corrupt")), QByteArray(8192, '\x5a'));
    ASSERT_TRUE(QDir().mkpath(favicons(QStringLiteral("Folder"))));
    test::writeFile(favicons(QStringLiteral("History")), "");
    {
        ChromiumDatabaseWriter wrong(favicons(QStringLiteral("Wrong")), Layout::history);
    }
    // A FIFO planted under the name would block an open until a writer comes: never opened.
    ASSERT_TRUE(QDir().mkpath(dataDir + QStringLiteral("/Fifo")));
    // Mode 0600 lets the test's own user open it, so file permissions are not what keeps the store
    // away.
    ASSERT_EQ(::mkfifo(QFile::encodeName(favicons(QStringLiteral("Fifo"))).constData(), 0600), 0);
    EXPECT_EQ(store.listProfileDirs(dataDir).size(), 3) << "the folder and the FIFO are skipped";
    EXPECT_EQ(lookup(QStringLiteral("a.test")), std::nullopt);
    // The same question again: without cached misses each broken file would be reported a second
    // time, giving six records and not three.
    EXPECT_EQ(lookup(QStringLiteral("a.test")), std::nullopt);
    // Each broken file is reported once, as an error that names it: the "no favicon" answers
    // are cached. Nothing else is reported.
    const QList<test::LogRecord> lines = log.records(QStringLiteral("pelorin.provider"));
    EXPECT_EQ(lines.size(), 3);
    for (const QString &profile :
         {QStringLiteral("Corrupt"), QStringLiteral("History"), QStringLiteral("Wrong")}) {
        const auto naming = [&](const test::LogRecord &record) {
            return record.level == LogLevel::error && record.text.contains(favicons(profile));
        };
        // Three records in all and one for each of three paths leave no room for a repeated or
        // unrelated message.
        EXPECT_EQ(std::count_if(lines.cbegin(), lines.cend(), naming), 1) << profile.toStdString();
    }
}

TEST_F(ChromiumFaviconStoreTest, TruncatedDatabaseGivesNothingOrAWrittenImage)
{
    const QByteArray image = solidPNG(64, 0x123456);
    {
        ChromiumDatabaseWriter db(favicons(QStringLiteral("Default")), Layout::favicons);
        db.begin();
        for (int i = 0; i < 300; ++i)
            db.addFavicon(QStringLiteral("https://h%1.test/").arg(i), image, 64);
        db.commit();
    }
    QFile file(favicons(QStringLiteral("Default")));
    // A third of the file is left, so some rows or image pages are lost. A lookup may find
    // nothing, but it must not return part of an image.
    ASSERT_TRUE(file.resize(file.size() / 3));
    // Steps of 37 try nine hosts, from h0 to h296, spread over the whole order of insertion. All
    // rows share one image, so any hit can be compared with the same bytes.
    for (int i = 0; i < 300; i += 37) {
        const auto found = lookup(QStringLiteral("h%1.test").arg(i));
        EXPECT_TRUE(!found || *found == image);
    }
}

TEST_F(ChromiumFaviconStoreTest, NoProfilesIsNotCached)
{
    EXPECT_EQ(lookup(QStringLiteral("a.test")), std::nullopt);
    // A folder under the database's name is no profile either.
    ASSERT_TRUE(QDir().mkpath(favicons(QStringLiteral("Default"))));
    EXPECT_EQ(lookup(QStringLiteral("a.test")), std::nullopt);

    // The folder has to go first, since the database file needs the same name.
    ASSERT_TRUE(QDir(favicons(QStringLiteral("Default"))).removeRecursively());
    const QByteArray icon = solidPNG(16, 0xabcdef);
    {
        ChromiumDatabaseWriter db(favicons(QStringLiteral("Default")), Layout::favicons);
        db.addFavicon(QStringLiteral("https://a.test/"), icon, 16);
    }
    // Had either of the earlier empty listings been remembered, the new profile would never be
    // searched.
    EXPECT_EQ(lookup(QStringLiteral("a.test")), icon) << "the profile that appeared is read";
}

} // namespace
} // namespace pelorin
