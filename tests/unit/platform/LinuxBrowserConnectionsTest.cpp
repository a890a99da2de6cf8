#include "platform/linux/bridge/LinuxBrowserConnections.h"

#include "platform/linux/bridge/ExtensionRoutes.h"
#include "support/DataTestHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// A copy of Pelorin in a temporary folder (its bridge is an executable file), and a Chromium
// whose data folder exists in a temporary home.
class LinuxBrowserConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(host.path(QStringLiteral(".config/chromium")));
        const QString bridge = installation.bridgeExecutable();
        test::writeFile(bridge, "#!/bin/sh\n");
        QFile(bridge).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        test::writeFile(installation.packedExtension(), "Cr24");
    }

    std::vector<BrowserConnection> survey()
    {
        QFuture<std::vector<BrowserConnection>> answer = connections.survey();
        answer.waitForFinished();
        return answer.result();
    }

    test::DataTestHost host;
    Installation installation{host.path(QStringLiteral("pelorin/bin"))};
    LinuxBrowserConnections connections{host.workspace, host.home.configHome(), installation};
};

TEST_F(LinuxBrowserConnectionsTest, RegisteringTheHostIsTheFirstStepAndTheSurveySeesIt)
{
    std::vector<BrowserConnection> found = survey();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].browser, BrowserKind::chromium);
    EXPECT_EQ(found[0].host, BrowserConnection::Host::missing);
    EXPECT_EQ(found[0].nextStep(), BrowserConnection::Step::registerHost);

    EXPECT_EQ(connections.registerHost(BrowserKind::chromium), std::nullopt);
    found = survey();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].host, BrowserConnection::Host::ours);
    EXPECT_FALSE(found[0].running);
    EXPECT_EQ(found[0].nextStep(), BrowserConnection::Step::startBrowser);
    EXPECT_EQ(connections.extensionFolder(), installation.extensionFolder());
    // Registering also names this copy's packed extension, which Chromium adds at its start.
    EXPECT_TRUE(QFileInfo::exists(ExtensionRoutes::userEntryPath(host.path(".config/chromium"))));
    EXPECT_EQ(found[0].delivery, BrowserConnection::Delivery::atStart);
    EXPECT_EQ(found[0].whatIsLeft(),
              QStringLiteral("Ready — Chromium adds Pelorin’s extension when it starts."));
}

// Firefox counts as installed by either of its profile roots and is registered in ~/.mozilla.
TEST_F(LinuxBrowserConnectionsTest, FirefoxComesAfterTheChromiumFamilyAndRegistersInHome)
{
    ASSERT_TRUE(QDir().mkpath(host.path(QStringLiteral(".config/mozilla/firefox"))));
    std::vector<BrowserConnection> found = survey();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].browser, BrowserKind::chromium);
    EXPECT_EQ(found[1].browser, BrowserKind::firefox);
    EXPECT_EQ(found[1].nextStep(), BrowserConnection::Step::registerHost);

    EXPECT_EQ(connections.registerHost(BrowserKind::firefox), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(
        host.path(QStringLiteral(".mozilla/native-messaging-hosts/org.pelorin.bridge.json"))));
    found = survey();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].host, BrowserConnection::Host::ours);
    EXPECT_EQ(found[0].host, BrowserConnection::Host::missing) << "Chromium is not registered";
    // Firefox has no per-user route that installs by itself (unless this machine's package
    // put the add-on where every user's Firefox reads it).
    if (ExtensionRoutes::locate(BrowserKind::firefox, {},
                                ExtensionRoutes::systemPlaces(BrowserKind::firefox))
            .route == ExtensionRoutes::Route::byHand) {
        EXPECT_EQ(found[1].delivery, BrowserConnection::Delivery::byHand);
    }
}

TEST_F(LinuxBrowserConnectionsTest, RegisteringWhatCannotBeRegisteredSaysWhy)
{
    EXPECT_TRUE(connections.registerHost(BrowserKind::safari).has_value());
    QFile::remove(installation.bridgeExecutable());
    const std::optional<QString> problem = connections.registerHost(BrowserKind::chromium);
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->contains(installation.bridgeExecutable())) << problem->toStdString();
    EXPECT_EQ(survey().at(0).host, BrowserConnection::Host::missing);
}

} // namespace
} // namespace pelorin
