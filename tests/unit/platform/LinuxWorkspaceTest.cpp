#include "platform/linux/desktop/LinuxWorkspace.h"
#include "core/browsers/BrowserKind.h"
#include "core/browsers/BrowserPresence.h"
#include "support/DecoyProcess.h"
#include "support/ScopedEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {
namespace {

using test::DecoyProcess;

bool waitFor(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(5'000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// What a scan says of one process: nothing when it is not listed, else its entry.
std::optional<RunningApplication> entryOf(const LinuxWorkspace &workspace, qint64 pid)
{
    for (const RunningApplication &application : workspace.runningApplications()) {
        if (application.processIdentifier == pid)
            return application;
    }
    return std::nullopt;
}

// A workspace of its own has read nothing yet, so it answers from /proc as it is now.
std::optional<RunningApplication> freshEntryOf(qint64 pid)
{
    return entryOf(LinuxWorkspace(), pid);
}

TEST(LinuxWorkspace, EveryProcessIsListedAndOnlyItsOwnExecutableNamesIt)
{
    DecoyProcess unknown(QStringLiteral("not-a-browser"));
    // Names that merely contain, or end like, a browser's bare executable name.
    DecoyProcess longer(QStringLiteral("chromium-browser-helper"));
    DecoyProcess prefixed(QStringLiteral("my-chromium-browser"));
    for (const DecoyProcess *decoy : {&unknown, &longer, &prefixed}) {
        ASSERT_TRUE(decoy->isRunning()) << decoy->path().toStdString();
        const std::optional<RunningApplication> entry = freshEntryOf(decoy->pid());
        ASSERT_TRUE(entry.has_value()) << decoy->path().toStdString() << " is not listed";
        EXPECT_EQ(entry->bundleIdentifier, std::nullopt) << decoy->path().toStdString();
    }
}

TEST(LinuxWorkspace, RegisteredExecutableMakesItsBrowserRunning)
{
    LinuxWorkspace workspace;
    DecoyProcess decoy(QStringLiteral("fake-vivaldi"));
    // The same file name elsewhere is another program.
    DecoyProcess namesake(QStringLiteral("fake-vivaldi"));
    ASSERT_TRUE(decoy.isRunning() && namesake.isRunning());
    const BrowserKind vivaldi = BrowserKind::vivaldi;
    ASSERT_TRUE(entryOf(workspace, decoy.pid()).has_value());
    EXPECT_EQ(entryOf(workspace, decoy.pid())->bundleIdentifier, std::nullopt);

    workspace.registerExecutable(decoy.path(), vivaldi.bundleID());
    EXPECT_TRUE(waitFor([&] {
        const std::optional<RunningApplication> entry = entryOf(workspace, decoy.pid());
        return entry && entry->bundleIdentifier == vivaldi.bundleID();
    }));
    EXPECT_TRUE(BrowserPresence::isRunning(vivaldi, workspace));
    ASSERT_TRUE(entryOf(workspace, namesake.pid()).has_value());
    EXPECT_EQ(entryOf(workspace, namesake.pid())->bundleIdentifier, std::nullopt);

    const qint64 ended = decoy.pid();
    decoy.stop();
    EXPECT_TRUE(waitFor([&] { return !entryOf(workspace, ended).has_value(); }));
    EXPECT_FALSE(BrowserPresence::isRunning(vivaldi, workspace));
}

TEST(LinuxWorkspace, BareNamesMatchAnywhereAndReplacedExecutablesStillCount)
{
    DecoyProcess decoy(QStringLiteral("chromium-browser"));
    ASSERT_TRUE(decoy.isRunning());
    const QString chromium = BrowserKind(BrowserKind::chromium).bundleID();
    ASSERT_TRUE(freshEntryOf(decoy.pid()).has_value());
    EXPECT_EQ(freshEntryOf(decoy.pid())->bundleIdentifier, chromium);

    // A package upgrade replaces the file while the old binary keeps running: the kernel then
    // reports the executable's path with " (deleted)" appended.
    ASSERT_TRUE(QFile::remove(decoy.path()));
    ASSERT_TRUE(freshEntryOf(decoy.pid()).has_value());
    EXPECT_EQ(freshEntryOf(decoy.pid())->bundleIdentifier, chromium);
}

// Debian's ESR, Mozilla's tarball and the distributions' release builds all count as Firefox.
TEST(LinuxWorkspace, FirefoxBuildsAreRecognisedByTheirExecutables)
{
    const LinuxWorkspace workspace;
    for (const char *path : {"/usr/lib/firefox-esr/firefox-esr", "/usr/lib/firefox/firefox",
                             "/opt/firefox/firefox", "/home/ada/firefox/firefox"}) {
        EXPECT_EQ(workspace.bundleIDForExecutable(QString::fromLatin1(path)),
                  QStringLiteral("org.mozilla.firefox"))
            << path;
    }
    EXPECT_EQ(workspace.bundleIDForExecutable(QStringLiteral("/usr/bin/firefoxy")), std::nullopt);
}

TEST(LinuxWorkspace, RunningApplicationsIncludeTheCallingProcess)
{
    LinuxWorkspace workspace;
    const qint64 self = workspace.currentProcessIdentifier();
    EXPECT_EQ(self, ::getpid());
    const auto applications = workspace.runningApplications();
    const auto found = std::find_if(applications.begin(), applications.end(),
                                    [&](const auto &app) { return app.processIdentifier == self; });
    ASSERT_NE(found, applications.end());
    EXPECT_EQ(found->bundleIdentifier, QString::fromLatin1(LinuxWorkspace::pelorinBundleID));
}

TEST(LinuxWorkspace, IconsComeFromDesktopEntriesInTheXdgDataFolders)
{
    test::TemporaryHome home;
    const LinuxWorkspace workspace;
    EXPECT_EQ(BrowserPresence::icon(BrowserKind::brave, workspace), std::nullopt)
        << "not installed";
    EXPECT_EQ(BrowserPresence::icon(BrowserKind::safari, workspace), std::nullopt)
        << "no Linux build";

    const QString applications = home.systemDataDir() + QStringLiteral("/applications");
    QDir().mkpath(applications);
    QFile entry(applications + QStringLiteral("/brave-browser.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Brave\nIcon=brave-browser\n");
    entry.close();

    const auto icon = BrowserPresence::icon(BrowserKind::brave, workspace);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->name, QStringLiteral("brave-browser"));
    EXPECT_EQ(icon->desktopFile, entry.fileName());

    // The user's own entry shadows the system one.
    const QString userApplications = home.dataHome() + QStringLiteral("/applications");
    QDir().mkpath(userApplications);
    QFile userEntry(userApplications + QStringLiteral("/brave-browser.desktop"));
    ASSERT_TRUE(userEntry.open(QIODevice::WriteOnly));
    userEntry.write("[Desktop Entry]\nName=Brave\n");
    userEntry.close();
    EXPECT_EQ(BrowserPresence::icon(BrowserKind::brave, workspace),
              (ApplicationIcon{QStringLiteral("application-x-executable"), userEntry.fileName()}));
}

// An entry may name its icon by an image file's path. What is read later must be an image file:
// a pipe under the name would hold the panel that draws it, a device feed it without end.
TEST(LinuxWorkspace, AnIconPathIsOfferedOnlyWhenItIsARegularFile)
{
    test::TemporaryHome home;
    const LinuxWorkspace workspace;
    const QString applications = home.dataHome() + QStringLiteral("/applications");
    QDir().mkpath(applications);
    const QString image = home.path() + QStringLiteral("/brave.png");
    const QString pipe = home.path() + QStringLiteral("/pipe.png");
    QFile(image).open(QIODevice::WriteOnly);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString generic = QStringLiteral("application-x-executable");
    const struct {
        QString named;
        QString offered;
    } cases[] = {
        {image, image},
        {pipe, generic},
        {QStringLiteral("/dev/zero"), generic},
        {home.path() + QStringLiteral("/missing.png"), generic},
        {QStringLiteral("brave-browser"), QStringLiteral("brave-browser")},
    };
    for (const auto &c : cases) {
        QFile entry(applications + QStringLiteral("/brave-browser.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write("[Desktop Entry]\nType=Application\nName=Brave\nIcon=" + c.named.toUtf8() +
                    '\n');
        entry.close();
        const auto icon = BrowserPresence::icon(BrowserKind::brave, workspace);
        ASSERT_TRUE(icon.has_value()) << c.named.toStdString();
        EXPECT_EQ(icon->name.toStdString(), c.offered.toStdString());
    }
}

TEST(LinuxWorkspace, FirefoxIsFoundUnderEitherOfItsDesktopEntries)
{
    test::TemporaryHome home;
    const LinuxWorkspace workspace;
    const QString applications = home.systemDataDir() + QStringLiteral("/applications");
    QDir().mkpath(applications);
    QFile esr(applications + QStringLiteral("/firefox-esr.desktop"));
    ASSERT_TRUE(esr.open(QIODevice::WriteOnly));
    esr.write("[Desktop Entry]\nType=Application\nName=Firefox ESR\nIcon=firefox-esr\n");
    esr.close();
    const auto icon = BrowserPresence::icon(BrowserKind::firefox, workspace);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->name, QStringLiteral("firefox-esr"));

    QFile release(applications + QStringLiteral("/firefox.desktop"));
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.write("[Desktop Entry]\nType=Application\nName=Firefox\nIcon=firefox\n");
    release.close();
    EXPECT_EQ(BrowserPresence::icon(BrowserKind::firefox, workspace)->name,
              QStringLiteral("firefox"))
        << "the release build's entry first";
}

} // namespace
} // namespace pelorin
