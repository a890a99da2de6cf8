#include "platform/linux/desktop/LinuxFileManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pelorin {
namespace {

void setModificationTime(const QString &path, time_t seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST(LinuxFileManager, ModificationTimesKeepNanoseconds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History"));
    QFile(path).open(QIODevice::WriteOnly);
    const LinuxFileManager files;

    setModificationTime(path, 1'700'000'000, 123'456'789);
    const auto first = files.modificationTime(path);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->time_since_epoch().count(), 1'700'000'000'123'456'789LL);

    // One nanosecond later is a different time.
    setModificationTime(path, 1'700'000'000, 123'456'790);
    EXPECT_NE(files.modificationTime(path), first);

    EXPECT_EQ(files.modificationTime(dir.filePath(QStringLiteral("missing"))), std::nullopt);
}

TEST(LinuxFileManager, ListingsKindsAndReadability)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("Default"));
    QDir(dir.path()).mkdir(QStringLiteral("Profile 1"));
    QFile(dir.filePath(QStringLiteral("Local State"))).open(QIODevice::WriteOnly);
    QFile(dir.filePath(QStringLiteral(".hidden"))).open(QIODevice::WriteOnly);
    const LinuxFileManager files;

    auto names = files.contentsOfDirectory(dir.path());
    ASSERT_TRUE(names.has_value());
    names->sort();
    EXPECT_EQ(*names, (QStringList{".hidden", "Default", "Local State", "Profile 1"}));
    EXPECT_EQ(files.contentsOfDirectory(dir.filePath(QStringLiteral("nope"))), std::nullopt);

    EXPECT_EQ(files.fileKind(dir.filePath(QStringLiteral("Default"))), FileKind::directory);
    EXPECT_EQ(files.fileKind(dir.filePath(QStringLiteral("Local State"))), FileKind::file);
    EXPECT_EQ(files.fileKind(dir.filePath(QStringLiteral("nope"))), FileKind::none);

    EXPECT_TRUE(files.isReadableFile(dir.path()));
    EXPECT_FALSE(files.isReadableFile(dir.filePath(QStringLiteral("nope"))));
    EXPECT_FALSE(files.isReadableFile(QString()));
}

} // namespace
} // namespace pelorin
