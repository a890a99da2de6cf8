#include "platform/linux/bridge/FlatpakSandbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace pelorin {
namespace {

// What Flatpak writes at a sandbox's root, shortened.
QByteArray info(const QByteArray &application)
{
    return "[Application]\n" + application +
           "\nruntime=runtime/org.freedesktop.Platform/x86_64/23.08\n\n"
           "[Instance]\ninstance-id=1234567890\nbranch=stable\n";
}

QProcessEnvironment environmentWith(const std::optional<QString> &flatpakID)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/user"));
    if (flatpakID)
        environment.insert(QStringLiteral("FLATPAK_ID"), *flatpakID);
    return environment;
}

class FlatpakSandboxTest : public ::testing::Test {
protected:
    QString write(const QByteArray &contents)
    {
        QFile file(infoPath());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return file.fileName();
    }
    QString infoPath() const { return folder.filePath(QStringLiteral("flatpak-info")); }

    QTemporaryDir folder;
};

TEST(FlatpakAppIDTest, OnlyFlatpaksOwnFormIsValid)
{
    for (const char *valid : {"org.mozilla.firefox", "com.google.Chrome", "org.chromium.Chromium",
                              "io.gitlab.a_b.C", "org.example.browser-beta", "_a.b.c", "a.b.c"}) {
        EXPECT_TRUE(FlatpakSandbox::isValidAppID(QString::fromLatin1(valid))) << valid;
    }
    const QString longest = QStringLiteral("org.example.") + QString(255 - 12, u'x');
    EXPECT_TRUE(FlatpakSandbox::isValidAppID(longest));
    const struct {
        QString appID;
        const char *why;
    } invalid[] = {
        {QString(), "empty"},
        {QStringLiteral("firefox"), "one element"},
        {QStringLiteral("org.firefox"), "two elements"},
        {QStringLiteral("org..firefox"), "an empty element"},
        {QStringLiteral(".org.mozilla.firefox"), "a leading dot"},
        {QStringLiteral("org.mozilla.firefox."), "a trailing dot"},
        {QStringLiteral("org.1mozilla.firefox"), "an element starting with a digit"},
        {QStringLiteral("org.mo-zilla.firefox"), "a dash before the last element"},
        {QStringLiteral("org.mozilla.fire fox"), "a space"},
        {QStringLiteral("org.mozilla.firefox\n"), "a line break"},
        {QStringLiteral("org.mozilla.firefox;kill"), "a command"},
        {QStringLiteral("org.mozilla.\"]; x = [\""), "script"},
        {QStringLiteral("org.mozilla.fire\\x66ox"), "a key file's escape"},
        {QStringLiteral("../../etc/passwd.x.y"), "a path"},
        {QStringLiteral("org.mozílla.firefox"), "not ASCII"},
        {QStringLiteral("org.mozilla.firefox") + QChar(0), "a NUL"},
        {longest + u'x', "256 characters"},
    };
    for (const auto &c : invalid) {
        EXPECT_FALSE(FlatpakSandbox::isValidAppID(c.appID)) << c.why;
    }
}

struct InfoCase {
    const char *what;
    QByteArray contents;
    std::optional<QString> appID;
};

TEST_F(FlatpakSandboxTest, TheKeyFileNamesTheApplicationOrNothing)
{
    const InfoCase cases[] = {
        {"as Flatpak writes it", info("name=org.mozilla.firefox"),
         QStringLiteral("org.mozilla.firefox")},
        {"spaces, comments and other groups' names",
         "# sandbox\n[Runtime]\nname=org.other.App\n"
         "[Application]\n  name = com.google.Chrome \n"
         "name[de]=org.other.App\n",
         QStringLiteral("com.google.Chrome")},
        {"the last of two keys, as GLib reads it",
         info("name=org.other.App\nname=org.chromium.Chromium"),
         QStringLiteral("org.chromium.Chromium")},
        {"the name in another group only", "[Instance]\nname=org.mozilla.firefox\n", std::nullopt},
        {"an empty file", "", std::nullopt},
        {"no name", info("runtime=x"), std::nullopt},
        {"an empty name", info("name="), std::nullopt},
        {"a name that is a command", info("name=org.x.y; rm -rf ~"), std::nullopt},
        {"a name that is a path", info("name=../../../tmp/x.y.z"), std::nullopt},
        {"a name that is script", info("name=a.b.c\"]; workspace.activeClient = null; [\""),
         std::nullopt},
        {"a name with an escape", info("name=org.x.y\\nz"), std::nullopt},
        {"a name too long", info("name=org.x." + QByteArray(300, 'y')), std::nullopt},
        {"a name that is not text", info("name=org.x.\xff\xfe"), std::nullopt},
        {"a group header that does not end", "[Application\nname=org.mozilla.firefox\n",
         std::nullopt},
    };
    for (const InfoCase &c : cases) {
        SCOPED_TRACE(c.what);
        const FlatpakSandbox sandbox =
            FlatpakSandbox::detect(write(c.contents), environmentWith({}));
        EXPECT_TRUE(sandbox.inside);
        EXPECT_EQ(sandbox.appID, c.appID);
        EXPECT_EQ(sandbox.problem.isEmpty(), c.appID.has_value()) << sandbox.problem.toStdString();
    }
}

// The file is Flatpak's and the sandbox cannot change it; the variable passes through every
// process on the way.
TEST_F(FlatpakSandboxTest, TheFileWinsOverTheVariable)
{
    const QString path = write(info("name=org.mozilla.firefox"));
    EXPECT_EQ(FlatpakSandbox::detect(path, environmentWith(QStringLiteral("org.other.App"))).appID,
              QStringLiteral("org.mozilla.firefox"));
    const QString hostile = write(info("name=org.x.y; kill"));
    const FlatpakSandbox refused =
        FlatpakSandbox::detect(hostile, environmentWith(QStringLiteral("org.other.App")));
    EXPECT_TRUE(refused.inside);
    EXPECT_EQ(refused.appID, std::nullopt) << "an unreadable file is not made up for";
}

TEST_F(FlatpakSandboxTest, WithoutTheFileTheVariableAloneNamesTheSandbox)
{
    EXPECT_EQ(FlatpakSandbox::detect(infoPath(), environmentWith({})), FlatpakSandbox{});
    EXPECT_EQ(
        FlatpakSandbox::detect(infoPath(), environmentWith(QStringLiteral("com.brave.Browser"))),
        (FlatpakSandbox{true, QStringLiteral("com.brave.Browser"), {}}));
    for (const QString &bad : {QString(), QStringLiteral("brave; kill"), QStringLiteral("a.b")}) {
        const FlatpakSandbox sandbox = FlatpakSandbox::detect(infoPath(), environmentWith(bad));
        EXPECT_TRUE(sandbox.inside) << bad.toStdString();
        EXPECT_EQ(sandbox.appID, std::nullopt);
        EXPECT_FALSE(sandbox.problem.isEmpty());
    }
}

// Something other than a regular file at the path is refused without being read: a pipe nobody
// writes to would hold the host up for ever, a huge file fill its memory.
TEST_F(FlatpakSandboxTest, OnlyASmallRegularFileIsRead)
{
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString real = folder.filePath(QStringLiteral("real"));
    {
        QFile file(real);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(info("name=org.mozilla.firefox"));
    }
    const QString link = folder.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    const QString huge =
        write(info("name=org.mozilla.firefox") + QByteArray(FlatpakSandbox::longestInfo, '#'));
    for (const QString &path : {fifo, folder.path(), link, huge}) {
        const FlatpakSandbox sandbox = FlatpakSandbox::detect(path, environmentWith({}));
        EXPECT_TRUE(sandbox.inside) << path.toStdString();
        EXPECT_EQ(sandbox.appID, std::nullopt) << path.toStdString();
        EXPECT_FALSE(sandbox.problem.isEmpty());
    }
}

} // namespace
} // namespace pelorin
