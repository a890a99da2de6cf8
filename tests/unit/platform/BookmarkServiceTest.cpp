/*
 * Exercises folder bookmarks on a real file system: a folder path becomes bytes, and the bytes are
 * later resolved back to a location. The bytes identify the folder itself as well as its path, so
 * a different folder at the same path still resolves but is marked stale. A folder that is gone,
 * or bytes that do not parse, give no location and an error text instead.
 */
#include "platform/linux/desktop/BookmarkService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// Replaces the folder with a new one at the same path (a new inode, made before the old is freed).
void replaceFolder(const QString &path)
{
    // A failed ASSERT leaves only this helper, not the calling test, which would then go on with
    // the old folder.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".new")));
    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(QDir().rename(path + QStringLiteral(".new"), path));
}

TEST(BookmarkService, ResolvesItsOwnBytesAndSeesAReplacedFolderAsStale)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    BookmarkService service;
    // The added /./ must not survive: the location resolved below is compared with the plain
    // folder path.
    const BookmarkCreation created = service.createBookmark(folder + QStringLiteral("/./"));
    ASSERT_TRUE(created.data) << created.error.toStdString();

    BookmarkResolution resolved = service.resolveBookmark(*created.data);
    EXPECT_EQ(resolved.location, folder);
    EXPECT_FALSE(resolved.isStale);
    EXPECT_TRUE(service.startAccessing(folder));
    service.stopAccessing(folder);

    replaceFolder(folder);
    resolved = service.resolveBookmark(*created.data);
    // Stale is a hint, not a failure: the location is still given, and the caller can make a new
    // bookmark from it.
    EXPECT_EQ(resolved.location, folder);
    EXPECT_TRUE(resolved.isStale);
    // Same path, other folder: the new bytes must differ from the old ones, or the replacement
    // could not be noticed.
    EXPECT_NE(service.createBookmark(folder).data, created.data);

    ASSERT_TRUE(QDir(folder).removeRecursively());
    resolved = service.resolveBookmark(*created.data);
    EXPECT_FALSE(resolved.location);
    EXPECT_TRUE(resolved.error.endsWith(folder)) << resolved.error.toStdString();
    EXPECT_FALSE(service.startAccessing(folder));
}

TEST(BookmarkService, RefusesCorruptBytesAndNonFolders)
{
    QTemporaryDir dir;
    BookmarkService service;
    const QString path = dir.path();
    // The garbage needs its explicit length of 10, because it starts with a zero byte and would
    // otherwise be read as empty. The last two entries use an existing folder, so they can fail
    // only for the missing inode and for numbers where strings are required.
    for (const QByteArray &bytes :
         {QByteArray(), QByteArray("\x00\xff garbage", 10), QByteArray("[]"),
          QByteArray(R"({"path": "relative", "device": "1", "inode": "2"})"),
          QByteArray(R"({"path": ")" + path.toUtf8() + R"(", "device": "1"})"),
          QByteArray(R"({"path": ")" + path.toUtf8() + R"(", "device": 1, "inode": 2})")}) {
        const BookmarkResolution resolved = service.resolveBookmark(bytes);
        EXPECT_FALSE(resolved.location) << bytes.toStdString();
        EXPECT_EQ(resolved.error, u"corrupt bookmark data");
    }
    const QString file = dir.filePath(QStringLiteral("file"));
    // Opening for writing creates the empty file, and the temporary QFile closes it again at the
    // end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_EQ(service.createBookmark(file).error, QStringLiteral("not a folder: ") + file);
    EXPECT_EQ(service.createBookmark(QStringLiteral("rel/ative")).error,
              u"not an absolute path: rel/ative");
    EXPECT_FALSE(service.createBookmark(dir.filePath(QStringLiteral("missing"))).data);
}

} // namespace
} // namespace pelorin
