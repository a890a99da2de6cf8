#include "platform/linux/LinuxUserDefaults.h"
#include "support/RecordingLogSink.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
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
    EXPECT_TRUE(QFile::exists(settingsPath()));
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
    EXPECT_TRUE(QFileInfo(settingsPath()).isDir());
    EXPECT_FALSE(log.records(QStringLiteral("pelorin.app")).isEmpty());
}

} // namespace
} // namespace pelorin
