#include "platform/linux/bridge/BridgeLocation.h"
#include "support/CtlProcess.h"
#include "support/HeadlessChromium.h"
#include "support/ScopedEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::CtlRun;

// This build, installed with `cmake --install` into a temporary prefix: the copy a user gets
// from `make install`, in a place the build tree knows nothing about.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::HeadlessChromium::isAvailable())
            GTEST_SKIP() << "Debian's chromium is not installed";
        ASSERT_TRUE(prefix.isValid());
        const CtlRun install =
            test::runProgram(QStringLiteral(CMAKE_COMMAND),
                             {QStringLiteral("--install"), QStringLiteral(PELORIN_BUILD_DIR),
                              QStringLiteral("--prefix"), prefix.path(),
                              QStringLiteral("--component"), QStringLiteral("pelorin")},
                             120'000);
        ASSERT_EQ(install.exitCode, 0) << install.out.toStdString() << install.err.toStdString();

        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }

    QString installed(const QString &relative) const { return prefix.filePath(relative); }
    CtlRun ctl(const QStringList &arguments) const
    {
        return test::runProgram(installed(QStringLiteral("bin/pelorin-ctl")), arguments);
    }

    QTemporaryDir prefix;
    QTemporaryDir runtime;
    test::ScopedEnvironment environment;
};

QString executableOf(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

TEST_F(InstallTest, TheInstalledCopyConnectsChromiumThroughItsOwnBridgeAndExtension)
{
    test::HeadlessChromium chromium;
    const QStringList chromiumOnly{QStringLiteral("--browser"), QStringLiteral("chromium"),
                                   QStringLiteral("--data-dir"), chromium.userDataDir()};

    // The installed pelorin-ctl registers the installed host and names the installed extension.
    const CtlRun install =
        ctl(QStringList{QStringLiteral("bridge"), QStringLiteral("install")} + chromiumOnly);
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
    const QString extension = installed(QStringLiteral("share/pelorin/extension"));
    EXPECT_TRUE(install.out.contains(extension.toUtf8())) << install.out.toStdString();
    const CtlRun installJson = ctl(
        QStringList{QStringLiteral("bridge"), QStringLiteral("install"), QStringLiteral("--json")} +
        chromiumOnly);
    ASSERT_EQ(installJson.exitCode, 0) << installJson.err.toStdString();
    const QJsonObject entry = installJson.json().array().first().toObject();
    const QString host = installed(QStringLiteral("libexec/pelorin/pelorin-bridge"));
    EXPECT_EQ(entry.value("bridgeExecutable").toString(), host);
    EXPECT_EQ(entry.value("extensionFolder").toString(), extension);

    // Chromium loads the installed extension and starts the installed host for it.
    ASSERT_TRUE(chromium.start({QStringLiteral("--load-extension=") + extension}, {},
                               QStringLiteral("data:text/html,<title>Installed copy</title>")))
        << chromium.errorString().toStdString();
    const QDeadlineTimer deadline(60'000);
    QJsonArray tabs;
    while (!deadline.hasExpired()) {
        const CtlRun run = ctl({QStringLiteral("tabs"), QStringLiteral("--json")});
        tabs = run.json().object().value("tabs").toArray();
        if (test::tabsFailuresOf(run, QStringLiteral("chromium")).isEmpty() && !tabs.isEmpty() &&
            tabs.first()["title"].toString() == u"Installed copy")
            break;
        QThread::msleep(200);
    }
    ASSERT_EQ(tabs.size(), 1) << QJsonDocument(tabs).toJson().toStdString();
    EXPECT_EQ(tabs.first()["title"].toString(), QStringLiteral("Installed copy"));
    EXPECT_EQ(tabs.first()["browser"].toString(), QStringLiteral("chromium"));

    const std::vector<BridgeLocation::Entry> sockets = BridgeLocation::sockets("chromium");
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(executableOf(sockets.front().hostPid), host);

    const CtlRun status = ctl(
        QStringList{QStringLiteral("bridge"), QStringLiteral("status"), QStringLiteral("--json")} +
        chromiumOnly);
    ASSERT_EQ(status.exitCode, 0) << status.err.toStdString();
    const QJsonObject state = status.json().array().first().toObject();
    EXPECT_EQ(state.value("manifest").toString(), QStringLiteral("installed"));
    EXPECT_EQ(state.value("connections").toInt(), 1);
}

TEST_F(InstallTest, TheInstalledFilesNameTheInstallationAndNotTheBuildTree)
{
    const QString desktopEntry =
        installed(QStringLiteral("share/applications/org.pelorin.Pelorin.desktop"));
    QFile file(desktopEntry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << desktopEntry.toStdString();
    const QByteArray contents = file.readAll();
    const QByteArray program = QFile::encodeName(installed(QStringLiteral("bin/pelorin")));
    EXPECT_TRUE(contents.contains("\nExec=" + program + '\n')) << contents.constData();
    EXPECT_TRUE(contents.contains("\nTryExec=" + program + '\n')) << contents.constData();
    EXPECT_FALSE(contents.contains(PELORIN_BUILD_DIR));

    for (const char *relative :
         {"bin/pelorin", "bin/pelorin-ctl", "libexec/pelorin/pelorin-bridge",
          "share/pelorin/extension/manifest.json", "share/pelorin/pelorin-firefox.xpi",
          "share/metainfo/org.pelorin.Pelorin.metainfo.xml",
          "share/icons/hicolor/scalable/apps/org.pelorin.Pelorin.svg",
          "share/icons/hicolor/64x64/apps/org.pelorin.Pelorin.png",
          "share/bash-completion/completions/pelorin-ctl",
          "share/gnome-shell/extensions/window-raise@pelorin.org/metadata.json",
          "share/gnome-shell/extensions/window-raise@pelorin.org/extension.js"}) {
        EXPECT_TRUE(QFileInfo(installed(QString::fromLatin1(relative))).isFile()) << relative;
    }
    // What only the Debian package installs stays out of a user's installation.
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("share/doc/pelorin"))));
}

} // namespace
} // namespace pelorin
