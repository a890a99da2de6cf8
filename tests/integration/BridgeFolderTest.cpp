#include "platform/linux/bridge/BridgeLocation.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "support/BridgedSockets.h"
#include "support/CtlProcess.h"
#include "support/FakeBrowser.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {
namespace {

// Without XDG_RUNTIME_DIR the bridge folder lives in the shared temporary folder, where another
// user may have made it, or a link in its place, before us.
class BridgeFolderTest : public ::testing::Test {
public:
    void SetUp() override
    {
        environment.unset("XDG_RUNTIME_DIR");
        environment.set("TMPDIR", QFile::encodeName(shared.path()));
        // A victim elsewhere: a folder of ours holding files named like bridge sockets, one a
        // socket left by a host that has gone. A planted link may lead here.
        ASSERT_TRUE(QDir().mkpath(victimBridgeFolder()));
        QFile::setPermissions(elsewhere.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile file(victimFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
        file.close();
        ASSERT_TRUE(test::leaveDeadSocket(victimSocket()));
    }

    QString fallbackRoot() const
    {
        return shared.path() + QStringLiteral("/pelorin-runtime-%1").arg(::getuid());
    }
    QString victimBridgeFolder() const
    {
        return elsewhere.path() + QStringLiteral("/pelorin/bridge");
    }
    QString victimFile() const
    {
        return victimBridgeFolder() + QStringLiteral("/chromium.999999999.sock");
    }
    QString victimSocket() const
    {
        return victimBridgeFolder() + QStringLiteral("/chromium.999999998.sock");
    }

    static QString host() { return QStringLiteral(PELORIN_BRIDGE); }

    QTemporaryDir shared;
    QTemporaryDir elsewhere;
    test::ScopedEnvironment environment;
};

bool makeFolder(const QString &path, mode_t mode)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool makeLink(const QString &target, const QString &path)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) ==
           0;
}

TEST_F(BridgeFolderTest, APlantedFallbackFolderIsRefusedOnBothSides)
{
    struct Case {
        const char *name;
        std::function<bool(BridgeFolderTest &)> plant;
        bool needsRoot;
    };
    const Case cases[] = {
        {"our folder belongs to another user",
         [](BridgeFolderTest &t) {
             return makeFolder(t.fallbackRoot(), 0700) &&
                    ::chown(QFile::encodeName(t.fallbackRoot()).constData(), 65534, 65534) == 0;
         },
         true},
        {"our folder is open to everyone",
         [](BridgeFolderTest &t) { return makeFolder(t.fallbackRoot(), 0777); }, false},
        {"our folder is a link to another",
         [](BridgeFolderTest &t) { return makeLink(t.elsewhere.path(), t.fallbackRoot()); }, false},
        {"the bridge folder is a link",
         [](BridgeFolderTest &t) {
             return makeFolder(t.fallbackRoot(), 0700) &&
                    makeFolder(t.fallbackRoot() + QStringLiteral("/pelorin"), 0700) &&
                    makeLink(t.victimBridgeFolder(),
                             t.fallbackRoot() + QStringLiteral("/pelorin/bridge"));
         },
         false},
    };
    for (const Case &c : cases) {
        if (c.needsRoot && ::getuid() != 0)
            continue; // only root can give a folder away
        // A planted link is removed itself: following it would empty the victim's folder.
        if (QFileInfo(fallbackRoot()).isSymLink())
            QFile::remove(fallbackRoot());
        else
            QDir(fallbackRoot()).removeRecursively();
        ASSERT_TRUE(c.plant(*this)) << c.name;

        test::FakeBrowser host(BridgeFolderTest::host(), QStringLiteral("chromium"));
        ASSERT_TRUE(host.process().waitForFinished(10'000)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(host.socketPath())) << c.name;
        EXPECT_NE(host.process().exitCode(), 0) << c.name << ": the host must not listen there";

        EXPECT_TRUE(BridgeLocation::checkDirectory().has_value()) << c.name;
        const BrowserBridge bridge(BrowserKind::chromium, std::chrono::seconds(5));
        const auto result = bridge.windows();
        ASSERT_TRUE(std::holds_alternative<BridgeError>(result)) << c.name;
        EXPECT_EQ(std::get<BridgeError>(result).kind, BridgeError::Kind::notConnected) << c.name;
        EXPECT_TRUE(bridge.probe().answering.isEmpty()) << c.name;
        const test::CtlRun status = test::runProgram(QStringLiteral(PELORIN_CTL),
                                                     {"bridge", "status", "--browser", "chromium",
                                                      "--data-dir", elsewhere.filePath("profile")});
        EXPECT_EQ(status.exitCode, 0) << c.name << status.err.toStdString();
        EXPECT_TRUE(status.out.contains("Bridge folder refused"))
            << c.name << status.out.toStdString();
        // Nothing outside our folder was touched through the planted folder.
        EXPECT_TRUE(QFileInfo::exists(victimFile())) << c.name;
        EXPECT_TRUE(QFileInfo(victimSocket()).exists()) << c.name;
    }
}

TEST_F(BridgeFolderTest, AFallbackFolderOfOurOwnIsUsedAndOnlyOurSocketsRemoved)
{
    test::FakeBrowser host(BridgeFolderTest::host(), QStringLiteral("chromium"));
    ASSERT_TRUE(host.waitForSocket());
    ASSERT_TRUE(host.nextRequest().has_value()); // hello
    EXPECT_TRUE(host.socketPath().startsWith(fallbackRoot() + u'/'));
    struct stat root {};
    ASSERT_EQ(::lstat(QFile::encodeName(fallbackRoot()).constData(), &root), 0);
    EXPECT_EQ(root.st_mode & 077, 0u) << "no one else may enter it";

    // Beside the live host: a stale socket, and a file and a link that only look like sockets.
    const QString folder = BridgeLocation::directory();
    const QString stale = folder + QStringLiteral("/chromium.999999997.sock");
    const QString notASocket = folder + QStringLiteral("/chromium.999999996.sock");
    const QString link = folder + QStringLiteral("/chromium.999999995.sock");
    ASSERT_TRUE(test::leaveDeadSocket(stale));
    QFile file(notASocket);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(makeLink(victimSocket(), link));

    const BrowserBridge bridge(BrowserKind::chromium, std::chrono::seconds(5));
    EXPECT_EQ(bridge.probe().answering, QStringList{host.socketPath()});
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(notASocket));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(victimSocket()));
}

} // namespace
} // namespace pelorin
