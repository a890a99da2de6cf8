/*
 * Lays out host scripts and manifests in a temporary directory and checks how NativeHostManifest
 * judges, installs, removes and locates them. The fixture makes two executable hosts and names the
 * profile and system folders; the tests write manifests there and ask for a state, with the first
 * host as the expected one. Files on disk are the only state passed between steps, so the table
 * tests clear the manifest paths before each case. The last test needs no files: it compares the
 * system folders listed for each browser name.
 */
#include "platform/linux/bridge/NativeHostManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using State = NativeHostManifest::State;

// Replaces whatever the path held, since WriteOnly truncates. The file is closed on return, so a
// caller can read the contents at once. A failed ASSERT here leaves only this helper; the calling
// test goes on with the failure recorded.
void write(const QString &path, const QByteArray &contents)
{
    // QFile does not create parent folders, and most paths used here lie several levels below the
    // temporary directory.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Builds the Chromium form, which lists allowed_origins. Only host and origin vary, so a
// difference in state between two such manifests comes from one of these.
QByteArray manifestStarting(const QString &host, const QString &origin)
{
    return QJsonDocument(QJsonObject{{"name", "org.pelorin.bridge"},
                                     {"path", host},
                                     {"type", "stdio"},
                                     {"allowed_origins", QJsonArray{origin}}})
        .toJson();
}

// GoogleTest builds a new fixture for each test, so a host deleted or a manifest written by one
// test is not seen by the next.
class NativeHostManifestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        write(host, "#!/bin/sh\n");
        // A file created by QFile has no execute permission, so the owner's bit is added for the
        // script to be a host that could be started.
        QFile::setPermissions(host, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(otherHost, "#!/bin/sh\n");
        QFile::setPermissions(otherHost, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Must stay the first member: the paths below are computed from it in declaration order. Its
    // destructor removes the whole tree.
    QTemporaryDir place;
    QString host = place.filePath(QStringLiteral("libexec/pelorin/pelorin-bridge"));
    QString otherHost = place.filePath(QStringLiteral("other/pelorin-bridge"));
    // SetUp does not create this one, so a manifest naming it points at a file that does not
    // exist.
    QString missingHost = place.filePath(QStringLiteral("gone/pelorin-bridge"));
    QString userDataDir = place.filePath(QStringLiteral("profile"));
    QString systemDir = place.filePath(QStringLiteral("etc/chromium/native-messaging-hosts"));
    QString secondSystemDir =
        place.filePath(QStringLiteral("etc/opt/other/native-messaging-hosts"));
};

TEST_F(NativeHostManifestTest, AManifestIsOursOnlyWhenItStartsOurHostThatIsThere)
{
    const QString ours = NativeHostManifest::allowedOrigin();
    // Each row changes one thing from the "our host" row: the path, the presence of the host, the
    // origin or the syntax. Valid JSON that fails to match gives pointsElsewhere, while text that
    // does not parse gives unreadable.
    const struct {
        const char *name;
        QByteArray contents; // empty: no file
        State expected;
    } cases[] = {
        {"no manifest", {}, State::missing},
        {"our host", manifestStarting(host, ours), State::ours},
        {"another copy's host", manifestStarting(otherHost, ours), State::pointsElsewhere},
        {"a host that has gone", manifestStarting(missingHost, ours), State::pointsElsewhere},
        {"our host for another extension",
         manifestStarting(host,
                          QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop/")),
         State::pointsElsewhere},
        {"not JSON", "{ path: ", State::unreadable},
    };
    for (const auto &c : cases) {
        // Without this, a row with empty contents would be judged by the manifest of the row
        // before it. Removing a file that is not there merely returns false.
        QFile::remove(NativeHostManifest::pathIn(userDataDir));
        if (!c.contents.isEmpty())
            write(NativeHostManifest::pathIn(userDataDir), c.contents);
        EXPECT_EQ(NativeHostManifest::state(userDataDir, host), c.expected) << c.name;
    }
    // Our host path named, but the host itself is gone.
    write(NativeHostManifest::pathIn(userDataDir), manifestStarting(host, ours));
    // Comes after the loop because the rows need the host in place. The same manifest gave ours in
    // the "our host" row, so the changed answer comes from the missing file alone.
    QFile::remove(host);
    EXPECT_EQ(NativeHostManifest::state(userDataDir, host), State::pointsElsewhere);
}

// Firefox reads ~/.mozilla/native-messaging-hosts and allows extensions by add-on id; a
// registration in the Chromium form is not ours for Firefox, nor the other way round.
TEST_F(NativeHostManifestTest, FirefoxRegistrationNamesTheAddOnId)
{
    const QString mozilla = place.filePath(QStringLiteral("home/.mozilla"));
    const QString path = NativeHostManifest::pathIn(mozilla, BrowserKind::firefox);
    EXPECT_EQ(path, mozilla + QStringLiteral("/native-messaging-hosts/org.pelorin.bridge.json"));
    // The folder does not exist yet, so install has to create it. An empty optional means success;
    // otherwise it holds a value and the test stops before reading the file.
    ASSERT_EQ(NativeHostManifest::install(mozilla, host, BrowserKind::firefox), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(written.value("allowed_extensions").toArray(),
              QJsonArray{NativeHostManifest::firefoxExtensionID()});
    // Each browser family has its own key for who may start the host, and the Firefox form must
    // not carry the Chromium one.
    EXPECT_FALSE(written.contains("allowed_origins"));
    EXPECT_EQ(written.value("path").toString(), host);
    EXPECT_EQ(written.value("name").toString(), QStringLiteral("org.pelorin.bridge"));
    EXPECT_EQ(NativeHostManifest::state(mozilla, host, BrowserKind::firefox), State::ours);
    // stateOf takes the manifest's own path instead of the browser's folder, so the file just
    // judged as ours for Firefox can be judged again by Chromium's rules.
    EXPECT_EQ(NativeHostManifest::stateOf(path, host, BrowserKind::chromium),
              State::pointsElsewhere);

    // The right form for Firefox, but with another host and another add-on id.
    const QByteArray otherAddOn =
        QJsonDocument(QJsonObject{{"name", "org.pelorin.bridge"},
                                  {"path", otherHost},
                                  {"type", "stdio"},
                                  {"allowed_extensions", QJsonArray{"someone@example.org"}}})
            .toJson();
    write(path, otherAddOn);
    EXPECT_EQ(NativeHostManifest::state(mozilla, host, BrowserKind::firefox),
              State::pointsElsewhere);
    // Uninstall must leave a registration that belongs to another copy, so both the result and the
    // file's survival are checked.
    EXPECT_EQ(NativeHostManifest::uninstall(mozilla, host, BrowserKind::firefox),
              NativeHostManifest::Removal::notOurs);
    EXPECT_TRUE(QFileInfo::exists(path));

    // Here the host path is the expected one, so only the absent add-on id can make the state
    // differ.
    write(path, manifestStarting(host, NativeHostManifest::allowedOrigin()));
    EXPECT_EQ(NativeHostManifest::state(mozilla, host, BrowserKind::firefox),
              State::pointsElsewhere)
        << "the Chromium form does not let Firefox start the host";
    // The file from the step above is still there: install replaces a manifest that pointed
    // elsewhere, and uninstall then accepts the result as its own.
    ASSERT_EQ(NativeHostManifest::install(mozilla, host, BrowserKind::firefox), std::nullopt);
    EXPECT_EQ(NativeHostManifest::uninstall(mozilla, host, BrowserKind::firefox),
              NativeHostManifest::Removal::removed);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// As the browser reads them: the user's manifest first, then the system folders in order.
TEST_F(NativeHostManifestTest, TheUsersManifestComesBeforeTheSystemWideOnes)
{
    const QString ours = NativeHostManifest::allowedOrigin();
    const QString userPath = NativeHostManifest::pathIn(userDataDir);
    // System manifests lie directly in the given folder, whereas pathIn builds the user's path
    // from the profile folder.
    const QString systemPath = QDir(systemDir).filePath(NativeHostManifest::fileName());
    const QString secondPath = QDir(secondSystemDir).filePath(NativeHostManifest::fileName());
    const struct {
        const char *name;
        QByteArray user, system, second; // empty: no file
        State expected;
        // The file that decided the state. When none exists, the user's path is reported.
        QString path;
    } cases[] = {
        {"none at all", {}, {}, {}, State::missing, userPath},
        {"only system-wide, ours", {}, manifestStarting(host, ours), {}, State::ours, systemPath},
        {"only in the second system folder",
         {},
         {},
         manifestStarting(host, ours),
         State::ours,
         secondPath},
        {"the user's names another copy, the system's is ours",
         manifestStarting(otherHost, ours),
         manifestStarting(host, ours),
         {},
         State::pointsElsewhere,
         userPath},
        {"the user's is ours, the system's another copy's",
         manifestStarting(host, ours),
         manifestStarting(otherHost, ours),
         {},
         State::ours,
         userPath},
        {"an unreadable user's manifest hides the system's",
         "garbage",
         manifestStarting(host, ours),
         {},
         State::unreadable,
         userPath},
        {"system-wide for another copy",
         {},
         manifestStarting(otherHost, ours),
         {},
         State::pointsElsewhere,
         systemPath},
    };
    for (const auto &c : cases) {
        // All three places are cleared, as a leftover user manifest would hide the system ones in
        // a later row.
        for (const QString &path : {userPath, systemPath, secondPath})
            QFile::remove(path);
        if (!c.user.isEmpty())
            write(userPath, c.user);
        if (!c.system.isEmpty())
            write(systemPath, c.system);
        if (!c.second.isEmpty())
            write(secondPath, c.second);
        // The order of the list is the search order. The first manifest that exists decides, even
        // a bad one: with "garbage" in the profile and a good system manifest, the result is
        // unreadable at the user's path.
        const auto located =
            NativeHostManifest::locate(userDataDir, {systemDir, secondSystemDir}, host);
        EXPECT_EQ(located.state, c.expected) << c.name;
        EXPECT_EQ(located.path, c.path) << c.name;
    }
}

TEST(NativeHostManifestFolders, EveryChromiumFamilyBrowserOnLinuxHasASystemFolder)
{
    for (const char *browser : {"chrome", "chromium", "brave", "edge", "vivaldi", "opera"}) {
        const QStringList folders =
            NativeHostManifest::systemDirectories(QString::fromLatin1(browser));
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(folders.isEmpty()) << browser;
        for (const QString &folder : folders)
            EXPECT_TRUE(folder.startsWith(u"/etc/") && folder.endsWith(u"/native-messaging-hosts"))
                << folder.toStdString();
    }
    EXPECT_EQ(NativeHostManifest::systemDirectories(QStringLiteral("chromium")),
              QStringList{QStringLiteral("/etc/chromium/native-messaging-hosts")});
    EXPECT_EQ(NativeHostManifest::systemDirectories(QStringLiteral("chrome")),
              QStringList{QStringLiteral("/etc/opt/chrome/native-messaging-hosts")});
    // Firefox's registration for every user: the one `bridge status --browser firefox` finds
    // when the user has none of their own.
    EXPECT_EQ(NativeHostManifest::systemDirectories(QStringLiteral("firefox")),
              QStringList{QStringLiteral("/usr/lib/mozilla/native-messaging-hosts")});
    // A name with no known folder gives an empty list, not a guessed path.
    EXPECT_TRUE(NativeHostManifest::systemDirectories(QStringLiteral("safari")).isEmpty());
}

} // namespace
} // namespace pelorin
