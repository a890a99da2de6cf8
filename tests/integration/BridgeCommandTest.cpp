#include "platform/linux/bridge/NativeHostManifest.h"
#include "support/CtlProcess.h"
#include "support/FakeBrowser.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {
namespace {

class BridgeCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }

    test::CtlRun bridge(const QString &action) const
    {
        return test::runProgram(QStringLiteral(PELORIN_CTL),
                                {QStringLiteral("bridge"), action, QStringLiteral("--browser"),
                                 QStringLiteral("chromium"), QStringLiteral("--data-dir"),
                                 dataDir.path(), QStringLiteral("--json")});
    }
    QString manifestPath() const { return NativeHostManifest::pathIn(dataDir.path()); }

    bool writeManifest(const QJsonObject &manifest) const
    {
        QDir().mkpath(QFileInfo(manifestPath()).path());
        QFile file(manifestPath());
        return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(manifest).toJson()) > 0;
    }

    QTemporaryDir runtime;
    QTemporaryDir dataDir;
    test::ScopedEnvironment environment;
};

QJsonObject manifest(const QString &name, const QString &path, const QString &origin)
{
    return {{"name", name},
            {"description", "a native messaging host"},
            {"path", path},
            {"type", "stdio"},
            {"allowed_origins", QJsonArray{origin}}};
}

TEST_F(BridgeCommandTest, UninstallRemovesOnlyOurRegistration)
{
    const QString ourHost = QStringLiteral(PELORIN_BRIDGE);
    const QString ourOrigin = NativeHostManifest::allowedOrigin();
    const QString hostName = QString::fromLatin1(NativeHostManifest::hostName);
    struct Case {
        const char *name;
        QJsonObject manifest; // empty: written by `bridge install`
        bool removed;
    };
    const Case cases[] = {
        {"installed by us", {}, true},
        {"ours, from a Pelorin that has moved",
         manifest(hostName, "/opt/old/pelorin-bridge", ourOrigin), true},
        {"another program's, under our file name",
         manifest(hostName, "/usr/bin/other-host",
                  "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"),
         false},
        {"another host's name", manifest("com.example.host", ourHost, ourOrigin), false},
    };
    for (const Case &c : cases) {
        QFile::remove(manifestPath());
        if (c.manifest.isEmpty()) {
            const test::CtlRun install = bridge(QStringLiteral("install"));
            ASSERT_EQ(install.exitCode, 0) << c.name << install.err.toStdString();
        } else {
            ASSERT_TRUE(writeManifest(c.manifest)) << c.name;
        }
        const test::CtlRun run = bridge(QStringLiteral("uninstall"));
        ASSERT_EQ(run.exitCode, 0) << c.name << run.err.toStdString();
        const QJsonObject entry = run.json().array().first().toObject();
        EXPECT_EQ(entry.value("removed").toBool(), c.removed) << c.name;
        EXPECT_EQ(QFileInfo::exists(manifestPath()), !c.removed) << c.name;
    }
}

TEST_F(BridgeCommandTest, StatusCountsAStuckBridgeAsNotAnswering)
{
    test::FakeBrowser healthy(QStringLiteral(PELORIN_BRIDGE), QStringLiteral("chromium"));
    test::FakeBrowser stuck(QStringLiteral(PELORIN_BRIDGE), QStringLiteral("chromium"));
    ASSERT_TRUE(healthy.waitForSocket());
    ASSERT_TRUE(stuck.waitForSocket());
    stuck.pause(true);

    const test::CtlRun run = bridge(QStringLiteral("status"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject entry = run.json().array().first().toObject();
    EXPECT_EQ(entry.value("connections").toInt(), 1);
    EXPECT_EQ(entry.value("notAnswering").toInt(), 1);
    stuck.pause(false);
}

// A registration left by another copy (a cleaned build tree, a moved or removed installation) is
// reported, and `bridge install` makes it this copy's again.
TEST_F(BridgeCommandTest, StatusReportsARegistrationOfAnotherOrMissingHostAndInstallRepairsIt)
{
    const QString ourOrigin = NativeHostManifest::allowedOrigin();
    const QString hostName = QString::fromLatin1(NativeHostManifest::hostName);
    const struct {
        const char *name;
        QString host;
    } cases[] = {
        {"a host that has gone", dataDir.filePath(QStringLiteral("old-build/pelorin-bridge"))},
        {"another copy's host", QStringLiteral("/bin/true")},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(writeManifest(manifest(hostName, c.host, ourOrigin))) << c.name;
        const test::CtlRun before = bridge(QStringLiteral("status"));
        ASSERT_EQ(before.exitCode, 0) << c.name << before.err.toStdString();
        EXPECT_EQ(before.json().array().first()["manifest"].toString(),
                  QStringLiteral("pointsElsewhere"))
            << c.name;

        ASSERT_EQ(bridge(QStringLiteral("install")).exitCode, 0) << c.name;
        const test::CtlRun after = bridge(QStringLiteral("status"));
        EXPECT_EQ(after.json().array().first()["manifest"].toString(), QStringLiteral("installed"))
            << c.name;
        QFile file(manifestPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QJsonDocument::fromJson(file.readAll())["path"].toString(),
                  QStringLiteral(PELORIN_BRIDGE))
            << c.name;
    }
}

// Firefox reads its registration from ~/.mozilla and loads the packed extension.
TEST_F(BridgeCommandTest, FirefoxIsRegisteredInTheMozillaFolderOfHome)
{
    QTemporaryDir home;
    environment.set("HOME", QFile::encodeName(home.path()));
    const QString ctl = QStringLiteral(PELORIN_CTL);
    const test::CtlRun install =
        test::runProgram(ctl, {QStringLiteral("bridge"), QStringLiteral("install"),
                               QStringLiteral("--browser"), QStringLiteral("firefox")});
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
    const QString path = home.filePath(QStringLiteral(".mozilla/native-messaging-hosts/") +
                                       NativeHostManifest::fileName());
    EXPECT_TRUE(install.out.contains(path.toUtf8())) << install.out.toStdString();
    EXPECT_TRUE(install.out.contains("about:addons")) << install.out.toStdString();
    EXPECT_TRUE(install.out.contains(PELORIN_FIREFOX_EXTENSION)) << install.out.toStdString();
    EXPECT_TRUE(install.out.contains("xpinstall.signatures.required"));
    EXPECT_FALSE(install.out.contains("Load unpacked")) << "only the steps for Firefox";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(written["path"].toString(), QStringLiteral(PELORIN_BRIDGE));
    EXPECT_EQ(written["allowed_extensions"].toArray(),
              QJsonArray{NativeHostManifest::firefoxExtensionID()});

    const test::CtlRun status = test::runProgram(
        ctl, {QStringLiteral("bridge"), QStringLiteral("status"), QStringLiteral("--browser"),
              QStringLiteral("firefox"), QStringLiteral("--json")});
    ASSERT_EQ(status.exitCode, 0) << status.err.toStdString();
    const QJsonObject entry = status.json().array().first().toObject();
    EXPECT_EQ(entry["rawValue"].toString(), QStringLiteral("firefox"));
    EXPECT_EQ(entry["manifest"].toString(), QStringLiteral("installed"));
    EXPECT_EQ(entry["manifestPath"].toString(), path);

    // What the instructions name is there (real Firefox loads it in the Firefox tests).
    EXPECT_TRUE(QFileInfo(QStringLiteral(PELORIN_FIREFOX_EXTENSION)).isFile());

    const test::CtlRun safari =
        test::runProgram(ctl, {QStringLiteral("bridge"), QStringLiteral("install"),
                               QStringLiteral("--browser"), QStringLiteral("safari")});
    EXPECT_EQ(safari.exitCode, 2) << "not a browser the bridge reaches";
}

// A registration or an extension entry that is a device or a pipe (planted, or a link gone
// wrong) is reported as unreadable: status neither reads without end nor waits for a writer. A
// registration linked to a package's file, as a package links the system's, is read through the
// link.
TEST_F(BridgeCommandTest, StatusNeitherReadsADeviceNorWaitsOnAPipe)
{
    const QString entryPath = dataDir.filePath(
        QStringLiteral("External Extensions/") +
        QString::fromLatin1(NativeHostManifest::extensionID) + QStringLiteral(".json"));
    const QString packaged =
        dataDir.filePath(QStringLiteral("package/") + NativeHostManifest::fileName());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(packaged).path()));
    {
        QFile file(packaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            NativeHostManifest::contents(QStringLiteral(PELORIN_BRIDGE), BrowserKind::chromium));
    }
    enum class Plant { linkToZero, pipe, linkToPackaged };
    const struct {
        const char *name;
        QString path;
        Plant plant;
        const char *manifest;
    } cases[] = {
        {"registration linked to /dev/zero", manifestPath(), Plant::linkToZero, "unreadable"},
        {"registration that is a pipe", manifestPath(), Plant::pipe, "unreadable"},
        {"registration linked to a package's", manifestPath(), Plant::linkToPackaged, "installed"},
        {"extension entry linked to /dev/zero", entryPath, Plant::linkToZero, "missing"},
        {"extension entry that is a pipe", entryPath, Plant::pipe, "missing"},
    };
    for (const auto &c : cases) {
        QFile::remove(manifestPath());
        QFile::remove(entryPath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.path).path()));
        const QByteArray path = QFile::encodeName(c.path);
        const int planted =
            c.plant == Plant::pipe ? ::mkfifo(path.constData(), 0600)
            : c.plant == Plant::linkToZero
                ? ::symlink("/dev/zero", path.constData())
                : ::symlink(QFile::encodeName(packaged).constData(), path.constData());
        ASSERT_EQ(planted, 0) << c.name;
        // Well within the minute a run may take: a read without end or a wait ends it.
        const test::CtlRun run = test::runProgram(
            QStringLiteral(PELORIN_CTL),
            {QStringLiteral("bridge"), QStringLiteral("status"), QStringLiteral("--browser"),
             QStringLiteral("chromium"), QStringLiteral("--data-dir"), dataDir.path(),
             QStringLiteral("--json")},
            15'000);
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err.toStdString();
        if (run.exitCode != 0)
            continue;
        const QJsonObject entry = run.json().array().first().toObject();
        EXPECT_EQ(entry["manifest"].toString(), QString::fromLatin1(c.manifest)) << c.name;
        EXPECT_EQ(entry["extensionRoute"].toString(), QStringLiteral("byHand")) << c.name;
    }
}

TEST_F(BridgeCommandTest, InstallNamesThisCopysHostAndExtension)
{
    const test::CtlRun run = bridge(QStringLiteral("install"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject entry = run.json().array().first().toObject();
    EXPECT_EQ(entry.value("bridgeExecutable").toString(), QStringLiteral(PELORIN_BRIDGE));
    EXPECT_EQ(entry.value("extensionFolder").toString(), QStringLiteral(PELORIN_EXTENSION));
}

} // namespace
} // namespace pelorin
