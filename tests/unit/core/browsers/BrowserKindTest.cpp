/*
 * Holds a table of nine browsers up against BrowserKind's properties and lookups, then checks how
 * BrowserPresence joins a kind with a file manager or a workspace to tell which data folder is in
 * use, whether the browser runs and which icon it has. The table follows the order of allCases(),
 * so adding, removing or moving a browser means changing both. The presence tests go through a
 * FakeHost, whose folders and applications are set up by the test itself before each question.
 */
#include "core/browsers/BrowserKind.h"
#include "core/browsers/BrowserPresence.h"
#include "support/FakeHost.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

struct CatalogueRow {
    BrowserKind kind;
    const char *rawValue;
    const char *displayName;
    const char *bundleID;
    // Relative to the configuration folder. It may have several components or a space, as
    // "Arc/User Data" has, so it has to be joined as it stands.
    const char *linuxDataPath; // nullptr: none
};

// Rows are compared with allCases() by index, so their order matters as much as their contents.
const CatalogueRow catalogue[] = {
    {BrowserKind::safari, "safari", "Safari", "com.apple.Safari", nullptr},
    {BrowserKind::chrome, "chrome", "Google Chrome", "com.google.Chrome", "google-chrome"},
    {BrowserKind::chromium, "chromium", "Chromium", "org.chromium.Chromium", "chromium"},
    {BrowserKind::arc, "arc", "Arc", "company.thebrowser.Browser", "Arc/User Data"},
    {BrowserKind::brave, "brave", "Brave", "com.brave.Browser", "BraveSoftware/Brave-Browser"},
    {BrowserKind::edge, "edge", "Microsoft Edge", "com.microsoft.edgemac", "microsoft-edge"},
    {BrowserKind::vivaldi, "vivaldi", "Vivaldi", "com.vivaldi.Vivaldi", "vivaldi"},
    {BrowserKind::opera, "opera", "Opera", "com.operasoftware.Opera", "opera"},
    {BrowserKind::firefox, "firefox", "Firefox", "org.mozilla.firefox", "mozilla/firefox"},
};

// A null pointer has to become nullopt here: QString::fromUtf8(nullptr) gives a null string, and
// an optional holding one would not equal the nullopt expected for Safari.
std::optional<QString> optionalText(const char *text)
{
    return text ? std::optional(QString::fromUtf8(text)) : std::nullopt;
}

TEST(BrowserKind, CatalogueInDeclarationOrder)
{
    const auto &cases = BrowserKind::allCases();
    // Fatal on purpose of the loop below: it indexes the table with positions from the other list,
    // and a longer list would read past the table's end.
    ASSERT_EQ(cases.size(), std::size(catalogue));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CatalogueRow &row = catalogue[i];
        SCOPED_TRACE(row.rawValue);
        EXPECT_EQ(cases[i], row.kind);
        EXPECT_EQ(row.kind.rawValue(), QString::fromUtf8(row.rawValue));
        EXPECT_EQ(row.kind.displayName(), QString::fromUtf8(row.displayName));
        EXPECT_EQ(row.kind.bundleID(), QString::fromUtf8(row.bundleID));
        EXPECT_EQ(row.kind.linuxDataPath(), optionalText(row.linuxDataPath));
        const bool isSafari = row.kind == BrowserKind::safari;
        const bool isFirefox = row.kind == BrowserKind::firefox;
        // Safari and Firefox are both outside the family, but only Safari goes without the bridge
        // and local favicons. Firefox therefore gives false here and true in the next two checks.
        EXPECT_EQ(row.kind.isChromiumFamily(), !isSafari && !isFirefox);
        EXPECT_EQ(row.kind.usesBridge(), !isSafari);
        EXPECT_EQ(row.kind.supportsLocalFavicons(), !isSafari);
        // Both lookups must undo their property, which also means that no two rows can share a raw
        // value or a bundle identifier.
        EXPECT_EQ(BrowserKind::fromRawValue(row.kind.rawValue()), row.kind);
        EXPECT_EQ(BrowserKind::fromBundleID(row.kind.bundleID()), row.kind);
    }
}

TEST(BrowserKind, FromRawValueIsExact)
{
    // Near misses for Chrome, Chromium and Safari: other letter case, blanks or a line break at
    // the ends, and Chrome's own data path and bundle identifier, which are not raw values.
    for (const char *text : {"Chrome", "", " chrome", "chrome ", "CHROMIUM", "google-chrome",
                             "com.google.Chrome", "safari\n"}) {
        EXPECT_EQ(BrowserKind::fromRawValue(QString::fromUtf8(text)), std::nullopt) << text;
    }
    EXPECT_EQ(BrowserKind::fromRawValue(u"chrome"), BrowserKind::chrome);
}

TEST(BrowserKind, EqualityAndHashingByCase)
{
    QSet<BrowserKind> set;
    for (BrowserKind kind : BrowserKind::allCases())
        set.insert(kind);
    // The second insert of chrome must find the first: nine kinds plus one duplicate make 9, where
    // a hash or equality that told them apart would make 10.
    set.insert(BrowserKind::chrome);
    EXPECT_EQ(set.size(), 9);
    EXPECT_NE(BrowserKind(BrowserKind::chrome), BrowserKind(BrowserKind::chromium));
}

TEST(BrowserKind, DataDirectoryLivesUnderTheConfigurationFolder)
{
    // The test never creates this folder, so the answers depend on the text passed in and not on
    // what exists on disk.
    const QString config = QStringLiteral("/home/ada/.config");
    EXPECT_EQ(BrowserKind(BrowserKind::safari).dataDirectory(config), std::nullopt);
    EXPECT_EQ(BrowserKind(BrowserKind::chrome).dataDirectory(config),
              QStringLiteral("/home/ada/.config/google-chrome"));
    EXPECT_EQ(BrowserKind(BrowserKind::brave).dataDirectory(config),
              QStringLiteral("/home/ada/.config/BraveSoftware/Brave-Browser"));
    EXPECT_EQ(BrowserKind(BrowserKind::arc).dataDirectory(config),
              QStringLiteral("/home/ada/.config/Arc/User Data"));
}

TEST(BrowserKind, FirefoxSearchesItsHomeFolderBeforeTheConfigurationFolder)
{
    const QString home = QStringLiteral("/home/ada");
    // Lying outside the home folder, this root shows which argument each expected path came from.
    // Firefox's folder has a leading dot under home and none under the configuration folder.
    const QString config = QStringLiteral("/srv/config");
    EXPECT_EQ(BrowserKind(BrowserKind::firefox).dataDirectories(home, config),
              QStringList({QStringLiteral("/home/ada/.mozilla/firefox"),
                           QStringLiteral("/srv/config/mozilla/firefox")}));
    EXPECT_EQ(BrowserKind(BrowserKind::chrome).dataDirectories(home, config),
              QStringList{QStringLiteral("/srv/config/google-chrome")});
    // No data path means an empty list, matching the nullopt from dataDirectory, and not a list
    // with an empty path in it.
    EXPECT_TRUE(BrowserKind(BrowserKind::safari).dataDirectories(home, config).isEmpty());
    EXPECT_EQ(BrowserKind(BrowserKind::firefox).desktopFile(), QStringLiteral("firefox.desktop"));
    EXPECT_TRUE(BrowserKind(BrowserKind::firefox).desktopFiles().contains(u"firefox-esr.desktop"));
}

// Firefox keeps using ~/.mozilla/firefox while it is there; otherwise the configuration folder's.
TEST(BrowserKind, DataFolderInUseIsTheFirstRootThatExists)
{
    // Declared before the host, so the folder outlives the object that works in it and is removed
    // last.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    test::FakeHost host(home.path());
    const BrowserKind firefox = BrowserKind::firefox;
    // With neither root on disk the answer is the last candidate, not nullopt, so a returned path
    // is no proof that the folder exists.
    EXPECT_EQ(BrowserPresence::dataFolder(firefox, host.fileManager),
              home.filePath(QStringLiteral(".config/mozilla/firefox")))
        << "neither exists: where a new installation puts it";
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".config/mozilla/firefox")));
    EXPECT_EQ(BrowserPresence::dataFolder(firefox, host.fileManager),
              home.filePath(QStringLiteral(".config/mozilla/firefox")));
    // The newer root stays in place, so both exist from here on and only the search order can
    // decide between them.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".mozilla/firefox")));
    EXPECT_EQ(BrowserPresence::dataFolder(firefox, host.fileManager),
              home.filePath(QStringLiteral(".mozilla/firefox")))
        << "the old root wins while it exists";
    // Chrome has one candidate, and it is returned although this test never creates it. Safari has
    // none, and only that gives nullopt.
    EXPECT_EQ(BrowserPresence::dataFolder(BrowserKind::chrome, host.fileManager),
              home.filePath(QStringLiteral(".config/google-chrome")));
    EXPECT_EQ(BrowserPresence::dataFolder(BrowserKind::safari, host.fileManager), std::nullopt);
}

TEST(BrowserKind, IsRunningMatchesBundleIdentifiersExactly)
{
    test::FakeHost host;
    // One entry has no identifier at all and must simply not match. Of the others, 11 differs from
    // Chrome's identifier only in the case of one letter, 12 begins with Safari's whole
    // identifier, and 13 equals Chromium's.
    host.workspace.setRunningApplications({
        {10, std::nullopt},
        {11, QStringLiteral("com.google.chrome")},
        {12, QStringLiteral("com.apple.Safari.helper")},
        {13, QStringLiteral("org.chromium.Chromium")},
    });
    EXPECT_TRUE(BrowserPresence::isRunning(BrowserKind::chromium, host.workspace));
    EXPECT_FALSE(BrowserPresence::isRunning(BrowserKind::chrome, host.workspace))
        << "case-sensitive";
    EXPECT_FALSE(BrowserPresence::isRunning(BrowserKind::safari, host.workspace))
        << "exact, not a prefix";

    // Chrome was reported as not running just above, so the same question on the same workspace
    // must now give the other answer.
    host.workspace.launch(QStringLiteral("com.google.Chrome"));
    EXPECT_TRUE(BrowserPresence::isRunning(BrowserKind::chrome, host.workspace))
        << "asked afresh every time";
}

TEST(BrowserKind, IconOnlyWhenInstalled)
{
    test::FakeHost host;
    host.workspace.install(
        QStringLiteral("com.brave.Browser"), QStringLiteral("/apps/brave.desktop"),
        {QStringLiteral("brave-browser"), QStringLiteral("/apps/brave.desktop")});
    const auto icon = BrowserPresence::icon(BrowserKind::brave, host.workspace);
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->name, QStringLiteral("brave-browser"));
    EXPECT_FALSE(BrowserPresence::isRunning(BrowserKind::brave, host.workspace))
        << "installed but not running";
    EXPECT_EQ(BrowserPresence::icon(BrowserKind::vivaldi, host.workspace), std::nullopt);
}

} // namespace
} // namespace pelorin
