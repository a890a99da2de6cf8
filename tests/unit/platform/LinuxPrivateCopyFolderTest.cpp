/*
 * Exercises a folder for private copies on a real temporary directory and with real processes. The
 * fixture points TMPDIR at a directory of its own, so whatever is created there can be listed and
 * compared by name. One test forks a child that is killed and one that lives on, adds look-alikes
 * beside their folders, and checks what is left once a new folder is made. The other checks
 * permissions, exact content and the size limit.
 */
#include "platform/linux/desktop/LinuxPrivateCopyFolder.h"

#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelorin {
namespace {

const QString prefix = QStringLiteral("pelorin-test-copies");

class LinuxPrivateCopyFolderTest : public ::testing::Test {
protected:
    void SetUp() override { environment.set("TMPDIR", QFile::encodeName(temporary.path())); }

    QString at(const QString &name) const { return temporary.filePath(name); }
    QStringList entries() const
    {
        // System adds pipes, sockets and broken links to the listing, and Hidden adds dot names,
        // so that nothing left behind escapes the comparison.
        return QDir(temporary.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Made before the temporary folder is the test's own.
    QTemporaryDir elsewhere;
    // Both directories are constructed before SetUp changes TMPDIR, so neither lies inside the
    // other and the contents of elsewhere never show up in entries().
    QTemporaryDir temporary;
    test::ScopedEnvironment environment;
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A process that made its folder and a copy in it, and was killed before it could remove them.
pid_t killedWithAFolder(const QString &source)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // The child never leaves this block: SIGKILL cannot be caught, so the folder's destructor
        // does not run, nor does the child go on into the parent's test code.
        LinuxPrivateCopyFolder folder(prefix);
        const std::optional<QString> path = folder.path();
        if (path)
            folder.copy(source, *path + QStringLiteral("/copy"), 1 << 20);
        ::raise(SIGKILL);
    }
    ::waitpid(child, nullptr, 0);
    // The child has been reaped by now, so its pid does not linger as a zombie that could pass for
    // a live process.
    return child;
}

// The folders a killed process left go when the next one makes its own; those of a process that
// still runs, of another user, of another name, and whatever a link of our name points to stay.
TEST_F(LinuxPrivateCopyFolderTest, MakingTheFolderRemovesOnlyWhatKilledProcessesLeft)
{
    const QString source = elsewhere.filePath(QStringLiteral("source"));
    ASSERT_TRUE(writeFile(source, "database"));
    const pid_t killed = killedWithAFolder(source);
    // A folder's name is the prefix, its process's pid and a suffix: for pid 4321 this gives
    // "pelorin-test-copies-4321-".
    const QString left = QStringLiteral("%1-%2-").arg(prefix).arg(killed);
    ASSERT_EQ(entries().filter(left).size(), 1) << "the killed process left its folder";
    ASSERT_TRUE(QFile::exists(at(entries().filter(left).first() + QStringLiteral("/copy"))));

    // A process that runs on, with its folder, until told to end.
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t running = ::fork();
    if (running == 0) {
        // On the heap, so that it can be deleted by hand: _exit runs no destructors of locals.
        auto *folder = new LinuxPrivateCopyFolder(prefix);
        const bool made = folder->path().has_value();
        char byte = made ? 1 : 0;
        [[maybe_unused]] ssize_t n = ::write(fromChild[1], &byte, 1);
        // Blocks until the parent sends its byte at the end of the test, which keeps this pid and
        // its folder alive during the comparison.
        n = ::read(toChild[0], &byte, 1);
        delete folder;
        ::_exit(0);
    }
    char made = 0;
    // Waiting for this byte makes sure that the child's folder exists before the entries are
    // listed.
    ASSERT_EQ(::read(fromChild[0], &made, 1), 1);
    ASSERT_EQ(made, 1);

    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkpath(victim));
    ASSERT_TRUE(writeFile(victim + QStringLiteral("/keep"), "mine"));
    // Each name misses one condition for removal. The first two have the killed pid and a
    // six-character suffix but become a link and a plain file; the third has no pid, the fourth
    // another prefix, and "Long123" has seven characters.
    const QStringList kept = {
        QStringLiteral("%1-%2-Link01").arg(prefix).arg(killed),
        QStringLiteral("%1-%2-File01").arg(prefix).arg(killed),
        QStringLiteral("%1-Nopid1").arg(prefix),
        QStringLiteral("pelorin-other-%1-Abcdef").arg(killed),
        QStringLiteral("%1-%2-Long123").arg(prefix).arg(killed),
    };
    ASSERT_TRUE(QFile::link(victim, at(kept[0])));
    ASSERT_TRUE(writeFile(at(kept[1]), "a file"));
    for (const QString &folder : kept.mid(2))
        ASSERT_TRUE(QDir().mkpath(at(folder)));
    QStringList expected = kept;
    expected << entries().filter(QStringLiteral("%1-%2-").arg(prefix).arg(running));
    ASSERT_EQ(expected.size(), kept.size() + 1);
    // Giving a folder away takes root. This name fits a leftover in full, so its owner is the one
    // thing that can save it.
    if (::geteuid() == 0) {
        const QString others = QStringLiteral("%1-%2-Others").arg(prefix).arg(killed);
        ASSERT_TRUE(QDir().mkpath(at(others)));
        ASSERT_EQ(::chown(QFile::encodeName(at(others)).constData(), 65534, 65534), 0);
        expected << others;
    }

    {
        LinuxPrivateCopyFolder next(prefix);
        const std::optional<QString> path = next.path();
        ASSERT_TRUE(path.has_value());
        QStringList now = entries();
        EXPECT_TRUE(now.removeOne(QFileInfo(*path).fileName())) << "its own folder";
        now.sort();
        expected.sort();
        // Comparing whole listings works both ways: a leftover that stayed and a look-alike that
        // vanished both fail.
        EXPECT_EQ(now.join(u' ').toStdString(), expected.join(u' ').toStdString());
        EXPECT_TRUE(QFile::exists(victim + QStringLiteral("/keep")));
    }
    char end = 0;
    ASSERT_EQ(::write(toChild[1], &end, 1), 1);
    ::waitpid(running, nullptr, 0);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
        ::close(fd);
    EXPECT_TRUE(entries().filter(QStringLiteral("%1-%2-").arg(prefix).arg(running)).isEmpty())
        << "a folder goes with its object";
}

// A database grown in large steps ends in zeros: the copy keeps them, as a hole, and is the
// user's alone.
TEST_F(LinuxPrivateCopyFolderTest, ACopyIsExactAndPrivate)
{
    LinuxPrivateCopyFolder folder(prefix);
    const std::optional<QString> path = folder.path();
    ASSERT_TRUE(path.has_value());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(*path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // 6 + 1,048,576 + 6 + 3,145,728 = 4,194,316 bytes, with one run of zeros inside the data and
    // one at its end, where a copy that skips zeros could come out too short.
    const QByteArray bytes =
        "header" + QByteArray(1 << 20, '\0') + "middle" + QByteArray(3 << 20, '\0');
    const QString source = at(QStringLiteral("source"));
    ASSERT_TRUE(writeFile(source, bytes));
    const QString copy = *path + QStringLiteral("/copy");
    // The limit equals the size, which must still be accepted; the last check lowers it by one.
    const PrivateCopyFolder::Copy copied = folder.copy(source, copy, bytes.size());
    ASSERT_EQ(copied.outcome, PrivateCopyFolder::Outcome::copied) << copied.problem.toStdString();
    EXPECT_EQ(copied.size, bytes.size());
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == bytes);
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(folder.copy(source, copy, bytes.size() - 1).outcome,
              PrivateCopyFolder::Outcome::refused)
        << "one byte over the limit";
}

} // namespace
} // namespace pelorin
