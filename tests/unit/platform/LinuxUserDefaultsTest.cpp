#include "platform/linux/desktop/LinuxUserDefaults.h"
#include "support/RecordingLogSink.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pelorin {
namespace {

class LinuxUserDefaultsTest : public ::testing::Test {
protected:
    QString settingsPath() const { return LinuxUserDefaults::defaultFilePath(); }

    void writeSettingsFile(const QByteArray &contents) const
    {
        QDir().mkpath(QFileInfo(settingsPath()).path());
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    test::TemporaryHome home;
};

TEST_F(LinuxUserDefaultsTest, LivesInTheXdgConfigFolder)
{
    EXPECT_EQ(settingsPath(), home.configHome() + QStringLiteral("/Pelorin/Pelorin.conf"));
    LinuxUserDefaults defaults;
    defaults.setString(QStringLiteral("search.lastQuery.v1"), QStringLiteral("x"));
    defaults.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(settingsPath()); }, 10'000));
}

// Typing stores the query on every keystroke: the disk sees the last value once, after the
// writes stop (or at flush and destruction), never once per keystroke.
TEST_F(LinuxUserDefaultsTest, WritesGatherAndReachTheDiskTogether)
{
    const QString key = QStringLiteral("search.lastQuery.v1");
    LinuxUserDefaults defaults;
    for (const char *query : {"g", "gi", "git", "gith"})
        defaults.setString(key, QString::fromLatin1(query));
    EXPECT_EQ(defaults.stringForKey(key), u"gith") << "answered from memory at once";
    EXPECT_FALSE(QFile::exists(settingsPath())) << "nothing written while typing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(settingsPath()); }, 10'000));
    EXPECT_EQ(LinuxUserDefaults().stringForKey(key), u"gith");

    defaults.setString(key, QStringLiteral("github"));
    defaults.removeObjectForKey(QStringLiteral("absent"));
    EXPECT_EQ(LinuxUserDefaults().stringForKey(key), u"gith") << "not yet on disk";
    defaults.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return LinuxUserDefaults().stringForKey(key) == u"github"; },
                                10'000));
    {
        LinuxUserDefaults closing;
        closing.setString(key, QStringLiteral("at exit"));
    }
    EXPECT_EQ(LinuxUserDefaults().stringForKey(key), u"at exit") << "destruction flushes";
}

// pelorin-ctl only reads: a damaged file stays exactly where and as it is, and changes made in
// memory never reach the disk.
TEST_F(LinuxUserDefaultsTest, ReadOnlyNeverWritesOrMovesTheFile)
{
    const QByteArray garbage("[General\n\xff\xfe garbage=\"unterminated\n@ByteArray(\n");
    for (const QByteArray &contents : {garbage, QByteArray("[General]\nkept=yes\n")}) {
        writeSettingsFile(contents);
        {
            LinuxUserDefaults reader(LinuxUserDefaults::Access::readOnly);
            reader.setString(QStringLiteral("kept"), QStringLiteral("no"));
            reader.removeObjectForKey(QStringLiteral("other"));
            EXPECT_EQ(reader.stringForKey(QStringLiteral("kept")), u"no");
            reader.flush();
        }
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), contents);
        EXPECT_EQ(QDir(QFileInfo(settingsPath()).path()).entryList(QDir::Files).size(), 1);
    }
}

TEST_F(LinuxUserDefaultsTest, MissingAndRemovedKeysReadAsNothing)
{
    LinuxUserDefaults defaults;
    const QString key = QStringLiteral("hotkey.combo.v1");
    EXPECT_EQ(defaults.dataForKey(key), std::nullopt);
    EXPECT_EQ(defaults.stringForKey(key), std::nullopt);

    defaults.setData(key, QByteArrayLiteral("{\"keyCode\":48}"));
    EXPECT_EQ(defaults.dataForKey(key), QByteArrayLiteral("{\"keyCode\":48}"));
    defaults.removeObjectForKey(key);
    EXPECT_EQ(defaults.dataForKey(key), std::nullopt);
    EXPECT_EQ(LinuxUserDefaults().dataForKey(key), std::nullopt);
}

TEST_F(LinuxUserDefaultsTest, TextAndBytesKeepTheirTypesAcrossInstances)
{
    struct Case {
        const char *key;
        std::optional<QString> text;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {"search.lastQuery.v1", QString(), std::nullopt},
        {"search.text.with.comma", QStringLiteral("a, b"), std::nullopt},
        {"search.text.like.bytes", QStringLiteral("@ByteArray(x)"), std::nullopt},
        {"search.text.unicode", QStringLiteral("Größe \u2192 \U0001F600 \"quoted\" \\ ;#"),
         std::nullopt},
        {"search.text.multiline", QStringLiteral("one\ntwo\r\nthree"), std::nullopt},
        {"browser.bytes.empty", std::nullopt, QByteArray("")},
        {"browser.bytes.binary", std::nullopt, QByteArray("\0\x01\xff{}=\n", 7)},
    };
    {
        LinuxUserDefaults writer;
        for (const Case &c : cases) {
            if (c.text)
                writer.setString(QString::fromLatin1(c.key), *c.text);
            else
                writer.setData(QString::fromLatin1(c.key), *c.bytes);
        }
    }
    LinuxUserDefaults reader;
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(reader.stringForKey(key), c.text) << c.key;
        EXPECT_EQ(reader.dataForKey(key), c.bytes) << c.key;
    }
    ASSERT_TRUE(reader.stringForKey(QStringLiteral("search.lastQuery.v1")).has_value());
    EXPECT_TRUE(reader.stringForKey(QStringLiteral("search.lastQuery.v1"))->isEmpty());
}

TEST_F(LinuxUserDefaultsTest, CorruptFileReadsAsNothingAndIsKept)
{
    const QByteArray garbage("[General\n\xff\xfe\x00garbage=\"unterminated\n@ByteArray(\n", 45);
    writeSettingsFile(garbage);
    test::RecordingLogSink log;
    {
        LinuxUserDefaults defaults;
        EXPECT_EQ(defaults.dataForKey(QStringLiteral("hotkey.combo.v1")), std::nullopt);
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("garbage")), std::nullopt);
        defaults.setString(QStringLiteral("search.lastQuery.v1"), QStringLiteral("after"));
    }
    EXPECT_EQ(LinuxUserDefaults().stringForKey(QStringLiteral("search.lastQuery.v1")),
              QStringLiteral("after"));

    // Whatever the store made of it, the original bytes survive somewhere for the user.
    const QStringList kept = QDir(QFileInfo(settingsPath()).path())
                                 .entryList({QStringLiteral("Pelorin.conf*")}, QDir::Files);
    bool found = false;
    for (const QString &name : kept) {
        QFile file(QFileInfo(settingsPath()).path() + u'/' + name);
        found = found || (file.open(QIODevice::ReadOnly) && file.readAll() == garbage);
    }
    EXPECT_TRUE(found) << kept.join(u", ").toStdString();
}

TEST_F(LinuxUserDefaultsTest, ValuesOfTheWrongTypeReadAsNothing)
{
    writeSettingsFile("[General]\nhotkey.combo.v1=not bytes\nsearch.lastQuery.v1=@ByteArray(abc)\n"
                      "list=a, b\n");
    LinuxUserDefaults defaults;
    EXPECT_EQ(defaults.dataForKey(QStringLiteral("hotkey.combo.v1")), std::nullopt);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("search.lastQuery.v1")), std::nullopt);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("list")), std::nullopt);
}

TEST_F(LinuxUserDefaultsTest, UnreadableFileReadsAsNothingWithoutCrashing)
{
    // A folder where the file should be cannot be read or written, even by root.
    QDir().mkpath(settingsPath());
    test::RecordingLogSink log;
    LinuxUserDefaults defaults;
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("search.lastQuery.v1")), std::nullopt);
    defaults.setString(QStringLiteral("search.lastQuery.v1"), QStringLiteral("lost"));
    defaults.flush();
    EXPECT_TRUE(QFileInfo(settingsPath()).isDir());
    EXPECT_FALSE(log.records(QStringLiteral("pelorin.app")).isEmpty());
}

// A file as this version and the ones before it wrote it loads unchanged.
TEST_F(LinuxUserDefaultsTest, TodaysFileLoads)
{
    writeSettingsFile(
        "[General]\n"
        "browser.dataAccess.bookmark.v1.chrome=\"@ByteArray({\\\"path\\\":\\\"/home/u/"
        ".config/google-chrome\\\",\\\"v\\\":1})\"\n"
        "hotkey.combo.v1=\"@ByteArray({\\\"carbonModifiers\\\":6144,\\\"keyCode\\\":49})\"\n"
        "search.lastQuery.v1=\"gr\xc3\xb6\xc3\x9f"
        "e \\\"pull\\\" \xe2\x9c\x93, a;b\"\n");
    LinuxUserDefaults defaults;
    EXPECT_EQ(defaults.dataForKey(QStringLiteral("hotkey.combo.v1")),
              QByteArray(R"({"carbonModifiers":6144,"keyCode":49})"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("search.lastQuery.v1")),
              QString::fromUtf8("gr\xc3\xb6\xc3\x9f"
                                "e \"pull\" \xe2\x9c\x93, a;b"));
    EXPECT_EQ(defaults.dataForKey(QStringLiteral("browser.dataAccess.bookmark.v1.chrome")),
              QByteArray(R"({"path":"/home/u/.config/google-chrome","v":1})"));
}

// The file is Pelorin's: keys of other families (another program's, a hand edit) are neither
// read nor written back, so that what the store holds and rewrites stays its own few keys.
TEST_F(LinuxUserDefaultsTest, OnlyOurKeysAreReadAndKept)
{
    writeSettingsFile("[General]\nsearch.lastQuery.v1=git\nsomeone.else=1\n"
                      "[Other]\nhotkey.combo.v1=@ByteArray(x)\n");
    {
        LinuxUserDefaults defaults;
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("search.lastQuery.v1")), u"git");
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("someone.else")), std::nullopt);
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("Other/hotkey.combo.v1")), std::nullopt);
        defaults.setString(QStringLiteral("search.lastQuery.v1"), QStringLiteral("github"));
    }
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("search.lastQuery.v1=github")) << written.toStdString();
    EXPECT_FALSE(written.contains("someone")) << written.toStdString();
    EXPECT_FALSE(written.contains("Other")) << written.toStdString();
}

// A file far larger than anything Pelorin writes (700,000 keys of someone else's, say) is not
// parsed: it is kept aside as a damaged one is and the store starts from the defaults. Read-only,
// it is only refused.
TEST_F(LinuxUserDefaultsTest, AnAbsurdlyLargeFileIsRefusedAndKeptAside)
{
    QByteArray huge("[General]\nsearch.lastQuery.v1=kept aside\n");
    while (huge.size() < 3 * 1024 * 1024)
        huge += "search.filler" + QByteArray::number(huge.size()) + "=xxxxxxxxxxxxxxxxxxxxxxxx\n";
    for (const auto access :
         {LinuxUserDefaults::Access::readOnly, LinuxUserDefaults::Access::readWrite}) {
        writeSettingsFile(huge);
        test::RecordingLogSink log;
        {
            LinuxUserDefaults defaults(access);
            EXPECT_EQ(defaults.stringForKey(QStringLiteral("search.lastQuery.v1")), std::nullopt);
        }
        const QList<test::LogRecord> lines =
            log.records(QStringLiteral("pelorin.app"), LogLevel::error);
        ASSERT_EQ(lines.size(), 1) << "one clear line";
        EXPECT_TRUE(lines.first().text.contains(settingsPath()))
            << lines.first().text.toStdString();
        EXPECT_TRUE(lines.first().text.contains(u"MiB")) << lines.first().text.toStdString();

        const QDir folder(QFileInfo(settingsPath()).path());
        const QStringList aside = folder.entryList({QStringLiteral("Pelorin.conf.corrupt-*")});
        if (access == LinuxUserDefaults::Access::readOnly) {
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_EQ(QFileInfo(settingsPath()).size(), huge.size()) << "left as it was";
        } else {
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(QFileInfo(folder.filePath(aside.first())).size(), huge.size());
            EXPECT_FALSE(QFile::exists(settingsPath()));
        }
    }
}

// One value far past what a search field or a hotkey ever stores (a 50 MB query) is neither
// read into memory nor written; the other keys stay, and the file as it was is kept aside.
TEST_F(LinuxUserDefaultsTest, AnAbsurdValueIsNeitherReadNorWritten)
{
    const QByteArray hugeQuery(200 * 1024, 'q');
    writeSettingsFile("[General]\nsearch.lastQuery.v1=" + hugeQuery +
                      "\nhotkey.combo.v1=@ByteArray(kept)\n");
    test::RecordingLogSink log;
    {
        LinuxUserDefaults defaults;
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("search.lastQuery.v1")), std::nullopt);
        EXPECT_EQ(defaults.dataForKey(QStringLiteral("hotkey.combo.v1")), QByteArray("kept"));
        defaults.setString(QStringLiteral("search.lastQuery.v1"), QString::fromLatin1(hugeQuery));
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("search.lastQuery.v1"))->size(),
                  hugeQuery.size())
            << "this run still has it";
    }
    EXPECT_LT(QFileInfo(settingsPath()).size(), 4096);
    const QDir folder(QFileInfo(settingsPath()).path());
    const QStringList aside = folder.entryList({QStringLiteral("Pelorin.conf.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_GT(QFileInfo(folder.filePath(aside.first())).size(), hugeQuery.size());
    LinuxUserDefaults reader;
    EXPECT_EQ(reader.stringForKey(QStringLiteral("search.lastQuery.v1")), std::nullopt);
    EXPECT_EQ(reader.dataForKey(QStringLiteral("hotkey.combo.v1")), QByteArray("kept"));
    EXPECT_FALSE(log.records(QStringLiteral("pelorin.app"), LogLevel::error).isEmpty());
}

// The file holds the last query typed: only its user may read it, also when an earlier version
// made it readable by all.
TEST_F(LinuxUserDefaultsTest, TheFileIsTheUsersAlone)
{
    const mode_t savedMask = ::umask(022);
    for (const bool existedOpen : {false, true}) {
        QFile::remove(settingsPath());
        if (existedOpen) {
            writeSettingsFile("[General]\nsearch.lastQuery.v1=old\n");
            ::chmod(QFile::encodeName(settingsPath()).constData(), 0644);
        }
        {
            LinuxUserDefaults defaults;
            defaults.setString(QStringLiteral("search.lastQuery.v1"), QStringLiteral("secret"));
        }
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(settingsPath()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << (existedOpen ? "was 0644" : "made afresh");
    }
    ::umask(savedMask);
}

// The bytes this thread passed to write(2) so far, as the kernel counts them; nothing when the
// kernel does not count per thread.
std::optional<qint64> bytesWrittenByThisThread()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return std::nullopt;
}

// The panel's hide writes what was typed: that write, and the one at quit, happen off the thread
// that asked, so a slow disk or a large file never stalls the UI.
TEST_F(LinuxUserDefaultsTest, TheFileIsNeverWrittenOnTheAskingThread)
{
    const std::optional<qint64> before = bytesWrittenByThisThread();
    if (!before)
        GTEST_SKIP() << "no per-thread I/O accounting";
    test::RecordingLogSink log; // lines to stderr would count as this thread's writes
    const QString query(60'000, u'q');
    {
        LinuxUserDefaults defaults;
        defaults.setString(QStringLiteral("search.lastQuery.v1"), query);
        defaults.flush();
        defaults.setData(QStringLiteral("hotkey.combo.v1"), QByteArray(1000, 'h'));
    }
    ASSERT_GT(QFileInfo(settingsPath()).size(), query.size());
    EXPECT_LT(*bytesWrittenByThisThread() - *before, query.size() / 10);
}

} // namespace
} // namespace pelorin
