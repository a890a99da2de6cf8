#include "platform/linux/desktop/LinuxUserDefaults.h"
#include "support/RecordingLogSink.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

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
    EXPECT_TRUE(QFile::exists(settingsPath()));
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
    EXPECT_EQ(LinuxUserDefaults().stringForKey(key), u"github");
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
        {"text.with.comma", QStringLiteral("a, b"), std::nullopt},
        {"text.like.bytes", QStringLiteral("@ByteArray(x)"), std::nullopt},
        {"text.unicode", QStringLiteral("Größe \u2192 \U0001F600 \"quoted\" \\ ;#"), std::nullopt},
        {"text.multiline", QStringLiteral("one\ntwo\r\nthree"), std::nullopt},
        {"bytes.empty", std::nullopt, QByteArray("")},
        {"bytes.binary", std::nullopt, QByteArray("\0\x01\xff{}=\n", 7)},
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

} // namespace
} // namespace pelorin
