/*
 * Writes History databases into the host's Chrome folder and reads them back through
 * ChromeHistoryStore, to settle which URLs come back and when a file is read again. The store
 * remembers an answer for as long as the file's modification time stays the same, so the tests
 * read once, change the file with its time kept or moved, and read again. A broken file gives an
 * empty set that is cached and logged as an error, while a missing file gives an empty set that is
 * neither.
 */
#include "core/browsers/ChromeHistoryStore.h"

#include "support/ChromiumDatabaseWriter.h"
#include "support/DataTestHost.h"
#include "support/RecordingLogSink.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pelorin {
namespace {

using test::ChromiumDatabaseWriter;
using Layout = ChromiumDatabaseWriter::Layout;

class ChromeHistoryStoreTest : public ::testing::Test {
protected:
    // Gives the path the store is expected to form from the bare profile name, so writer and
    // reader meet at the same file.
    QString historyPath(const QString &profile = QStringLiteral("Default")) const
    {
        return host.chromeDir() + u'/' + profile + QStringLiteral("/History");
    }

    test::DataTestHost host;
    test::RecordingLogSink log;
    // Built from the host, so it has to stay declared after it: members are initialised in order
    // of declaration.
    ChromeHistoryStore store{host.files, host.chromeDir()};
};

TEST_F(ChromeHistoryStoreTest, ReadsTheMostRecentDistinctURLsAndSkipsNull)
{
    {
        // The inner block ends the writer's life before the store opens the file. The other tests
        // use blocks in the same way.
        ChromiumDatabaseWriter history(historyPath(), Layout::history);
        history.addVisit(QStringLiteral("https://old.example/"), 100);
        history.addVisit(std::nullopt, 900);
        history.addVisit(QStringLiteral("https://new.example/"), 800);
        history.addVisit(QStringLiteral("https://mid.example/"), 500);
        history.addVisit(QStringLiteral("https://new.example/"), 700);
        history.addVisit(QStringLiteral("HTTPS://Mid.example/"), 400);
    }
    // The limit counts rows before nulls and repeats are dropped. The four newest are null at 900,
    // new at 800, new at 700 and mid at 500, which leaves two URLs; the spelling at 400 is already
    // the fifth row.
    EXPECT_EQ(store.recentURLs(QStringLiteral("Default"), 4),
              (QSet<QString>{"https://new.example/", "https://mid.example/"}));
    // With room for all six rows, four distinct URLs remain: new, mid, old and the upper-case
    // spelling of mid, since case is not folded.
    EXPECT_EQ(ChromeHistoryStore::loadURLs(historyPath(), 100).size(), 4);
}

TEST_F(ChromeHistoryStoreTest, ReadsAgainOnlyWhenTheFileTimeChanges)
{
    {
        ChromiumDatabaseWriter history(historyPath(), Layout::history);
        history.addVisit(QStringLiteral("https://a.example/"), 1);
    }
    EXPECT_EQ(store.recentURLs(QStringLiteral("Default"), 10).size(), 1);

    // The rewritten file holds two URLs where the first held one, so the size alone tells a cached
    // answer from a fresh read.
    test::keepingModificationTime(historyPath(), [&] {
        ChromiumDatabaseWriter history(historyPath(), Layout::history);
        history.addVisit(QStringLiteral("https://b.example/"), 1);
        history.addVisit(QStringLiteral("https://c.example/"), 2);
    });
    EXPECT_EQ(store.recentURLs(QStringLiteral("Default"), 10).size(), 1) << "served from cache";
    test::touch(historyPath());
    EXPECT_EQ(store.recentURLs(QStringLiteral("Default"), 10),
              (QSet<QString>{"https://b.example/", "https://c.example/"}));
}

TEST_F(ChromeHistoryStoreTest, ProfileFoldersWithURISyntaxInTheirNameAreReadAsNamed)
{
    // SQLite gives "?", "&", "#" and "%41" a meaning in a URI filename, so an unescaped path would
    // be cut or decoded and lead to another file.
    const QString profile = QStringLiteral("odd?mode=rwc&vfs=x #1 %41");
    {
        ChromiumDatabaseWriter history(historyPath(profile), Layout::history);
        history.addVisit(QStringLiteral("https://odd.example/"), 1);
    }
    EXPECT_EQ(store.recentURLs(profile, 10), QSet<QString>{"https://odd.example/"});
    // Cut at the question mark, the path would end in "odd", and mode=rwc would let SQLite create
    // that file.
    EXPECT_FALSE(QFile::exists(host.chromeDir() + QStringLiteral("/odd")));
}

TEST_F(ChromeHistoryStoreTest, MissingFileIsEmptyAndNotCached)
{
    EXPECT_TRUE(store.recentURLs(QStringLiteral("Default"), 10).isEmpty());
    EXPECT_TRUE(log.records().isEmpty());
    {
        ChromiumDatabaseWriter history(historyPath(), Layout::history);
        history.addVisit(QStringLiteral("https://a.example/"), 1);
    }
    // The file appeared after the empty answer and no time was touched, so this works only if that
    // answer was not remembered.
    EXPECT_EQ(store.recentURLs(QStringLiteral("Default"), 10).size(), 1);
}

// Opening a FIFO planted as the History file would wait for a writer forever.
TEST_F(ChromeHistoryStoreTest, AFifoInPlaceOfTheDatabaseIsNotOpened)
{
    // Drops the last path component, because mkfifo needs the profile folder to be there already.
    ASSERT_TRUE(QDir().mkpath(historyPath().section(u'/', 0, -2)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(historyPath()).constData(), 0600), 0);
    EXPECT_TRUE(store.recentURLs(QStringLiteral("Default"), 10).isEmpty());
}

TEST_F(ChromeHistoryStoreTest, TruncatedDatabaseGivesAtMostWhatWasWritten)
{
    QSet<QString> written;
    {
        ChromiumDatabaseWriter history(historyPath(), Layout::history);
        // One transaction round all 2000 inserts spares SQLite a commit for each of them.
        history.begin();
        for (int i = 0; i < 2000; ++i) {
            written << QStringLiteral("https://h%1.example/").arg(i);
            history.addVisit(QStringLiteral("https://h%1.example/").arg(i), i);
        }
        history.commit();
    }
    QFile file(historyPath());
    // Half the pages are gone while the header stays, so a read may fail at once or part of the
    // way. Either is accepted, as long as no URL turns up that was never written.
    ASSERT_TRUE(file.resize(file.size() / 2));
    // The limit is above the 2000 rows written, so it cannot be the reason for a smaller set.
    const QSet<QString> urls = store.recentURLs(QStringLiteral("Default"), 5000);
    EXPECT_TRUE(written.contains(urls));
    EXPECT_LT(urls.size(), written.size());
}

struct BrokenHistory {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    std::function<void(const QString &path)> make;
};

// The parameter comes in through WithParamInterface because the fixture already derives from
// ::testing::Test, which TestWithParam would bring in a second time.
class BrokenHistoryTest : public ChromeHistoryStoreTest,
                          public ::testing::WithParamInterface<BrokenHistory> {};

TEST_P(BrokenHistoryTest, IsEmptyReportedOnceAndIsCachedUntilTheFileChanges)
{
    GetParam().make(historyPath());
    EXPECT_TRUE(store.recentURLs(QStringLiteral("Default"), 10).isEmpty());
    // Asked twice so that the count of one error below also shows that the second answer came from
    // the cache.
    EXPECT_TRUE(store.recentURLs(QStringLiteral("Default"), 10).isEmpty());
    // The one trace of a broken file is an error that names it.
    const QList<test::LogRecord> errors =
        log.records(QStringLiteral("pelorin.provider"), LogLevel::error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().text.contains(historyPath())) << errors.first();

    // Mended with its time kept, it is not read again; once its time moves, it is.
    const auto mend = [&] {
        // The first call removes a file and the second a folder. Whichever does not fit has no
        // effect, and a folder left in place would keep the writer from creating its database.
        QFile::remove(historyPath());
        QDir(historyPath()).removeRecursively();
        ChromiumDatabaseWriter history(historyPath(), Layout::history);
        history.addVisit(QStringLiteral("https://mended.example/"), 1);
    };
    test::keepingModificationTime(historyPath(), mend);
    EXPECT_TRUE(store.recentURLs(QStringLiteral("Default"), 10).isEmpty()) << "served from cache";
    test::touch(historyPath());
    EXPECT_EQ(store.recentURLs(QStringLiteral("Default"), 10),
              QSet<QString>{"https://mended.example/"});
}

// The cases fail at different points: bytes that are no database, an empty file, which SQLite
// accepts as a database without tables, a database lacking the table that is read, and a folder
// that cannot be opened as a file.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenHistoryTest,
    ::testing::Values(
        BrokenHistory{"NotADatabase",
                      [](const QString &path) { test::writeFile(path, QByteArray(4096, 'x')); }},
        BrokenHistory{"EmptyFile", [](const QString &path) { test::writeFile(path, {}); }},
        BrokenHistory{
            "WithoutURLsTable",
            [](const QString &path) { ChromiumDatabaseWriter(path, Layout::historyWithoutURLs); }},
        BrokenHistory{"AFolder", [](const QString &path) { QDir().mkpath(path); }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace pelorin
