#include "platform/linux/bridge/BridgeLocation.h"
#include "platform/linux/bridge/ExtensionRoutes.h"
#include "platform/linux/bridge/NativeHostManifest.h"
#include "support/CtlProcess.h"
#include "support/HeadlessChromium.h"
#include "support/ScopedEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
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
        // This comes first because the installation is the costly part and would be wasted if the
        // test is skipped.
        if (!test::HeadlessChromium::isAvailable())
            GTEST_SKIP() << "Debian's chromium is not installed";
        ASSERT_TRUE(prefix.isValid());
        // Only the component `pelorin` is installed, so files that belong to other components must
        // not turn up under the prefix. The last test relies on this for the documentation folder.
        const CtlRun install =
            test::runProgram(QStringLiteral(CMAKE_COMMAND),
                             {QStringLiteral("--install"), QStringLiteral(PELORIN_BUILD_DIR),
                              QStringLiteral("--prefix"), prefix.path(),
                              QStringLiteral("--component"), QStringLiteral("pelorin")},
                             120'000);
        ASSERT_EQ(install.exitCode, 0) << install.out.toStdString() << install.err.toStdString();

        // The XDG base directory specification demands that the runtime folder be accessible to
        // its owner alone. The permissions are set before the variable points at the folder.
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }

public:
    QString installed(const QString &relative) const { return prefix.filePath(relative); }
    CtlRun ctl(const QStringList &arguments) const
    {
        return test::runProgram(installed(QStringLiteral("bin/pelorin-ctl")), arguments);
    }

protected:
    QTemporaryDir prefix;
    QTemporaryDir runtime;
    test::ScopedEnvironment environment;
};

// On Linux /proc/<pid>/exe is a symbolic link to the program a process runs. The result is empty
// if the process is gone, so a comparison with a real path then fails.
QString executableOf(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// The tabs `pelorin-ctl tabs` lists once every browser in `titles` answers with that one page.
QJsonArray waitForTabs(const InstallTest &test, qsizetype count)
{
    const QDeadlineTimer deadline(60'000);
    QJsonArray tabs;
    while (!deadline.hasExpired()) {
        const CtlRun run = test.ctl({QStringLiteral("tabs"), QStringLiteral("--json")});
        tabs = run.json().object().value("tabs").toArray();
        qsizetype titled = 0;
        for (const QJsonValue &tab : std::as_const(tabs))
            titled += tab["title"].toString().startsWith(u"Installed copy") ? 1 : 0;
        // Another program's browser running beside the test's may fail the listing as a whole.
        if (test::tabsFailuresOf(run, QStringLiteral("chromium")).isEmpty() && titled == count)
            break;
        QThread::msleep(200);
    }
    return tabs;
}

// What Chromium recorded of our extension in a profile: how it came (2: an external entry) and
// whether anything keeps it switched off.
QJsonObject recordedExtension(const QString &userDataDir)
{
    QFile preferences(QDir(userDataDir).filePath(QStringLiteral("Default/Preferences")));
    if (!preferences.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(
               preferences.readAll())["extensions"]["settings"]
                                     [QString::fromLatin1(NativeHostManifest::extensionID)]
                                         .toObject();
}

// Without root and without --load-extension: the installed pelorin-ctl names the installed
// packed extension in a fresh profile's External Extensions folder, and Chromium installs it at
// its start, switched on, under the id the host's registration allows, and it answers.
TEST_F(InstallTest, AFreshChromiumProfileGetsTheInstalledPackedExtensionAtItsStart)
{
    test::HeadlessChromium chromium;
    const QStringList chromiumOnly{QStringLiteral("--browser"), QStringLiteral("chromium"),
                                   QStringLiteral("--data-dir"), chromium.userDataDir()};

    const CtlRun install =
        ctl(QStringList{QStringLiteral("bridge"), QStringLiteral("install")} + chromiumOnly);
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
    const QString entryPath = ExtensionRoutes::userEntryPath(chromium.userDataDir());
    EXPECT_TRUE(install.out.contains(entryPath.toUtf8())) << install.out.toStdString();
    EXPECT_TRUE(install.out.contains("Restart Chromium to finish")) << install.out.toStdString();
    EXPECT_FALSE(install.out.contains("Developer mode")) << install.out.toStdString();
    const CtlRun installJson = ctl(
        QStringList{QStringLiteral("bridge"), QStringLiteral("install"), QStringLiteral("--json")} +
        chromiumOnly);
    ASSERT_EQ(installJson.exitCode, 0) << installJson.err.toStdString();
    const QJsonObject entry = installJson.json().array().first().toObject();
    const QString host = installed(QStringLiteral("libexec/pelorin/pelorin-bridge"));
    EXPECT_EQ(entry.value("bridgeExecutable").toString(), host);
    EXPECT_EQ(entry.value("extensionRoute").toString(), QStringLiteral("userExternal"));
    EXPECT_EQ(entry.value("extensionPath").toString(), entryPath);
    QFile written(entryPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(written.readAll())["external_crx"].toString(),
              installed(QStringLiteral("share/pelorin/pelorin.crx")));

    ASSERT_TRUE(
        chromium.start({}, {}, QStringLiteral("data:text/html,<title>Installed copy</title>")))
        << chromium.errorString().toStdString();
    const QJsonArray tabs = waitForTabs(*this, 1);
    ASSERT_EQ(tabs.size(), 1) << QJsonDocument(tabs).toJson().toStdString();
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
    EXPECT_EQ(state.value("extensionRoute").toString(), QStringLiteral("userExternal"));
    EXPECT_EQ(state.value("connections").toInt(), 1);
    EXPECT_EQ(state.value("whatIsLeft").toString(),
              QStringLiteral("Connected — tabs of 1 profile are listed."));
    chromium.stop();
    // Chromium accepted the signed file as the extension of that id, and keeps it switched on
    // (its preferences are complete once it has quit).
    const QJsonObject recorded = recordedExtension(chromium.userDataDir());
    EXPECT_EQ(recorded.value("location").toInt(), 2) << QJsonDocument(recorded).toJson().data();
    EXPECT_EQ(recorded.value("disable_reasons").toArray(), QJsonArray());

    const CtlRun uninstall =
        ctl(QStringList{QStringLiteral("bridge"), QStringLiteral("uninstall")} + chromiumOnly);
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(entryPath));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(entryPath).path()));
    EXPECT_FALSE(QFileInfo::exists(NativeHostManifest::pathIn(chromium.userDataDir())));
}

// Every browser of the Chromium family reads <its user data folder>/External Extensions, as
// Chromium does: `bridge install` fills each one's default folder (found by its profile root),
// and Chromium started on each of those folders in turn connects. `bridge uninstall` takes every
// file away again.
TEST_F(InstallTest, EachChromiumFamilyBrowsersOwnFolderGetsTheExtension)
{
    QTemporaryDir home;
    test::ScopedEnvironment homeEnvironment;
    homeEnvironment.set("HOME", QFile::encodeName(home.path()));
    const QString config = home.filePath(QStringLiteral(".config"));
    homeEnvironment.set("XDG_CONFIG_HOME", QFile::encodeName(config));
    const QStringList folders{QStringLiteral("google-chrome"),
                              QStringLiteral("chromium"),
                              QStringLiteral("BraveSoftware/Brave-Browser"),
                              QStringLiteral("microsoft-edge"),
                              QStringLiteral("vivaldi"),
                              QStringLiteral("opera")};
    for (const QString &folder : folders)
        ASSERT_TRUE(QDir().mkpath(QDir(config).filePath(folder)));

    const CtlRun install =
        ctl({QStringLiteral("bridge"), QStringLiteral("install"), QStringLiteral("--json")});
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
    QStringList written;
    QStringList routes;
    for (const QJsonValue &entry : install.json().array()) {
        written << entry["manifestPath"].toString();
        if (entry["extensionRoute"] == QStringLiteral("userExternal"))
            written << entry["extensionPath"].toString();
        routes << entry["rawValue"].toString() + u'=' + entry["extensionRoute"].toString();
    }
    for (const QString &folder : folders) {
        const QString userDataDir = QDir(config).filePath(folder);
        EXPECT_TRUE(written.contains(ExtensionRoutes::userEntryPath(userDataDir)))
            << folder.toStdString() << ": " << routes.join(u' ').toStdString();
    }

    // One folder after another: each Chromium is a browser of its own to the bridge folder.
    for (const QString &folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        test::HeadlessChromium chromium;
        ASSERT_TRUE(chromium.start({}, QDir(config).filePath(folder),
                                   QStringLiteral("data:text/html,<title>Installed copy</title>")))
            << chromium.errorString().toStdString();
        EXPECT_EQ(waitForTabs(*this, 1).size(), 1);
        chromium.stop();
    }

    const CtlRun uninstall = ctl({QStringLiteral("bridge"), QStringLiteral("uninstall")});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err.toStdString();
    for (const QString &path : std::as_const(written))
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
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
          "share/pelorin/pelorin.crx", "share/metainfo/org.pelorin.Pelorin.metainfo.xml",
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
