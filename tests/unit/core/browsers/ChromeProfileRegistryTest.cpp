/*
 * Checks how ChromeProfileRegistry puts an account name to each Chrome window. It reads the
 * profiles from Local State, scores each window's URLs against the profiles' histories through a
 * ChromeHistoryStore, and takes the profile with the most hits. A window without a hit falls back
 * to the last active list by its number, and a profile that Local State leaves nameless is named
 * from its Preferences file. The fixture writes these files, so every test has to set up its
 * profiles before it calls map().
 */
#include "core/browsers/ChromeProfileRegistry.h"

#include "core/browsers/ChromeHistoryStore.h"
#include "support/ChromiumDatabaseWriter.h"
#include "support/DataTestHost.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Registry = ChromeProfileRegistry;

class ChromeProfileRegistryTest : public ::testing::Test {
protected:
    // Takes raw bytes and not a JSON object, so that a test can also store text that does not
    // parse.
    void writeLocalState(const QByteArray &json)
    {
        test::writeFile(host.chromeDir() + QStringLiteral("/Local State"), json);
    }
    void writeHistory(const QString &profile, const QStringList &urls)
    {
        test::ChromiumDatabaseWriter history(host.chromeDir() + u'/' + profile +
                                                 QStringLiteral("/History"),
                                             test::ChromiumDatabaseWriter::Layout::history);
        // Times rise by one along the list, so the last URL given counts as the most recent.
        qint64 time = 1;
        for (const QString &url : urls)
            history.addVisit(url, time++);
    }
    void writePreferences(const QString &profile, const QByteArray &json)
    {
        test::writeFile(host.chromeDir() + u'/' + profile + QStringLiteral("/Preferences"), json);
    }
    // All calls within a test share one store, so histories cached by an earlier call are still
    // there for a later one.
    QMap<qint64, QString> map(const QList<Registry::WindowURLs> &windows)
    {
        return Registry::windowProfileMap(windows, store);
    }

    test::DataTestHost host;
    ChromeHistoryStore store{host.files, host.chromeDir()};
};

// The last active list runs against the order of the profiles: unmatched window 1 gets "Profile 1"
// and window 2 gets "Default". The empty user name makes "Profile 1" show its name, Home.
const QByteArray twoProfiles = R"({"profile": {
    "last_active_profiles": ["Profile 1", "Default"],
    "info_cache": {
        "Default": {"name": "Person 1", "user_name": "work@example.com"},
        "Profile 1": {"name": "Home", "user_name": ""}
    }}})";

TEST_F(ChromeProfileRegistryTest, MatchesWindowsByHistoryAndFallsBackToLastActive)
{
    writeLocalState(twoProfiles);
    writeHistory(QStringLiteral("Default"), {"https://work.example/", "https://both.example/"});
    writeHistory(QStringLiteral("Profile 1"),
                 {"https://home.example/", "https://both.example/", "https://home.example/2"});
    // Window 2 is the mirror of window 1, with two hits in "Profile 1" against one in "Default".
    // Windows 4 and 5 carry ordinary web addresses that are in neither history, so they score
    // nothing and fall back like window 3.
    const QMap<qint64, QString> result = map({
        {1, {"https://work.example/", "https://work.example/", "https://home.example/"}},
        {2, {"https://home.example/", "https://home.example/2", "https://work.example/"}},
        {3, {"chrome://newtab/", "chrome-extension://abc/page.html", "about:blank", ""}},
        {4, {"https://unknown.example/"}},
        {5, {"https://WORK.example/"}},
    });
    EXPECT_EQ(result, (QMap<qint64, QString>{
                          {1, "work@example.com"}, // a URL twice counts twice: 2 against 1
                          {2, "Home"},             // empty user name: the name
                          {3, "Home"}, // unmatchable: window 3 lies beyond the list → first entry
                          {4, "Home"},
                          {5, "Home"}, // no normalisation: no match
                      }));
    // Window 2 unmatched would take the list's second entry.
    EXPECT_EQ(map({{2, {"about:blank"}}}), (QMap<qint64, QString>{{2, "work@example.com"}}));
    // Window numbers start at 1, so window 1 takes the first entry, "Profile 1".
    EXPECT_EQ(map({{1, {"about:blank"}}}), (QMap<qint64, QString>{{1, "Home"}}));
}

TEST_F(ChromeProfileRegistryTest, EqualScoresPickOneProfileWithoutError)
{
    writeLocalState(twoProfiles);
    writeHistory(QStringLiteral("Default"), {"https://both.example/"});
    writeHistory(QStringLiteral("Profile 1"), {"https://both.example/"});
    // One hit for each profile. Either name is accepted, so callers must not rely on which of two
    // equal profiles wins.
    const QMap<qint64, QString> result = map({{7, {"https://both.example/"}}});
    ASSERT_EQ(result.size(), 1);
    EXPECT_TRUE(result.value(7) == u"work@example.com" || result.value(7) == u"Home");
}

TEST_F(ChromeProfileRegistryTest, NamesComeFromPreferencesWhenLocalStateHasNone)
{
    // Nothing here names a profile: Default's two strings are empty and its third member is a
    // number, while "Profile 9" is in the last active list but has no entry in info_cache.
    writeLocalState(R"({"profile": {
        "last_active_profiles": ["Profile 9"],
        "info_cache": {"Default": {"name": "", "user_name": "", "gaia_name": 5}}}})");
    writeHistory(QStringLiteral("Default"), {"https://a.example/"});
    writePreferences(QStringLiteral("Default"),
                     R"({"account_info": [{"email": "", "full_name": "Ada Lovelace"}]})");
    writePreferences(QStringLiteral("Profile 9"),
                     R"({"account_info": "bad", "profile": {"name": "Nine"}})");
    // Window 1 matches Default, whose empty email gives way to the full name. Window 2 matches
    // nothing and lies beyond a list of one, so it gets "Profile 9", where the unusable
    // account_info gives way to the profile's name.
    EXPECT_EQ(map({{1, {"https://a.example/"}}, {2, {"https://b.example/"}}}),
              (QMap<qint64, QString>{{1, "Ada Lovelace"}, {2, "Nine"}}));
}

TEST(ChromeProfileRegistry, AccountDisplayStringRules)
{
    test::DataTestHost host;
    const QString dir = host.chromeDir();
    // Both members are filled in, and the email is the one expected.
    test::writeFile(dir + QStringLiteral("/A/Preferences"),
                    R"({"account_info": [{"email": "a@example.com", "full_name": "A"}]})");
    test::writeFile(dir + QStringLiteral("/B/Preferences"), "not json");
    test::writeFile(dir + QStringLiteral("/C/Preferences"), R"(["an", "array"])");
    // Valid JSON, but with no account and no profile name to fall back on, so it ends like the two
    // unreadable files above.
    test::writeFile(dir + QStringLiteral("/D/Preferences"), R"({"account_info": []})");
    Registry::LocalState state;
    // The members stand in the order name, user name, Gaia name. Neither G nor N has a Preferences
    // file, so their answers can come only from this state.
    state.profiles.insert(QStringLiteral("G"),
                          {std::nullopt, std::nullopt, QStringLiteral("Gaia")});
    state.profiles.insert(QStringLiteral("N"), {QStringLiteral("Name"), QStringLiteral(""), {}});
    EXPECT_EQ(Registry::accountDisplayString("G", state, dir), u"Gaia");
    EXPECT_EQ(Registry::accountDisplayString("N", state, dir), u"Name");
    EXPECT_EQ(Registry::accountDisplayString("A", state, dir), u"a@example.com");
    EXPECT_EQ(Registry::accountDisplayString("B", state, dir), std::nullopt);
    EXPECT_EQ(Registry::accountDisplayString("C", state, dir), std::nullopt);
    EXPECT_EQ(Registry::accountDisplayString("D", state, dir), std::nullopt);
    EXPECT_EQ(Registry::accountDisplayString("missing", state, dir), std::nullopt);
}

struct LocalStateCase {
    const char *name;
    QByteArray json;
    // nullopt means that the file as a whole is unusable. A LocalState with empty members is a
    // different result: the file was read but held nothing of use.
    std::optional<Registry::LocalState> expected;
};

class LocalStateTest : public ::testing::TestWithParam<LocalStateCase> {};

TEST_P(LocalStateTest, Parses)
{
    test::DataTestHost host;
    test::writeFile(host.chromeDir() + QStringLiteral("/Local State"), GetParam().json);
    EXPECT_EQ(Registry::loadLocalState(host.chromeDir()), GetParam().expected);
}

// Damage is contained at different levels. A wrong element spoils its whole container: ["A", 3]
// gives an empty list and not ["A"], and the text under "B" also discards the good entry "A". A
// wrong type inside one entry costs only that member, so "u" survives between two nullopts.
INSTANTIATE_TEST_SUITE_P(
    Files, LocalStateTest,
    ::testing::Values(
        LocalStateCase{"NotJSON", "{\"profile\": {", std::nullopt},
        LocalStateCase{"TopLevelArray", "[]", std::nullopt},
        LocalStateCase{"NoProfile", R"({"other": {}})", std::nullopt},
        LocalStateCase{"ProfileNotObject", R"({"profile": 3})", std::nullopt},
        LocalStateCase{"NoInfoCache", R"({"profile": {"last_active_profiles": ["Default"]}})",
                       Registry::LocalState{{"Default"}, {}}},
        LocalStateCase{"OneInfoNotAnObject",
                       R"({"profile": {"last_active_profiles": ["A", 3],
                           "info_cache": {"A": {"name": "a"}, "B": "b"}}})",
                       Registry::LocalState{{}, {}}},
        LocalStateCase{"WrongMemberTypes",
                       R"({"profile": {"info_cache": {"A": {"name": 1, "user_name": "u",
                           "gaia_name": null}}}})",
                       Registry::LocalState{{}, {{"A", {std::nullopt, "u", std::nullopt}}}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChromeProfileRegistryTest, UnusableFilesGiveAnEmptyMap)
{
    const QList<Registry::WindowURLs> windows{{1, {"https://a.example/"}}};
    EXPECT_TRUE(map(windows).isEmpty()) << "no Local State";
    writeLocalState("garbage");
    EXPECT_TRUE(map(windows).isEmpty());
    // The last active list alone names nothing.
    writeLocalState(R"({"profile": {"last_active_profiles": ["Default"]}})");
    // Default is last active and could be named X from this file, yet the map stays empty because
    // info_cache lists no profile.
    writePreferences(QStringLiteral("Default"), R"({"profile": {"name": "X"}})");
    EXPECT_TRUE(map(windows).isEmpty());
    EXPECT_TRUE(map({}).isEmpty());
}

TEST_F(ChromeProfileRegistryTest, ProfileFolderThatVanishesGivesNoMatchAndNoCrash)
{
    writeLocalState(twoProfiles);
    writeHistory(QStringLiteral("Default"), {"https://work.example/"});
    const QList<Registry::WindowURLs> windows{{1, {"https://work.example/"}}};
    // This call also makes the store read Default's history, so the next one shows that a cached
    // history does not outlive its file.
    EXPECT_EQ(map(windows).value(1), u"work@example.com");
    ASSERT_TRUE(QDir(host.chromeDir() + QStringLiteral("/Default")).removeRecursively());
    // Its history is gone: the window falls back to the first last-active profile.
    EXPECT_EQ(map(windows).value(1), u"Home");
}

// Matching is by exact text: "about:blank" is refused only as a whole, and the chrome prefixes
// only in lower case. Window n takes entry n - 1, so 1 gives A and 2 gives B, while 0 and 3 lie
// outside the list of two and give its first entry.
TEST(ChromeProfileRegistry, MatchableURLsAndFallback)
{
    EXPECT_FALSE(Registry::isMatchableURL(""));
    EXPECT_FALSE(Registry::isMatchableURL("chrome://settings"));
    EXPECT_FALSE(Registry::isMatchableURL("chrome-extension://id/x"));
    EXPECT_FALSE(Registry::isMatchableURL("about:blank"));
    EXPECT_TRUE(Registry::isMatchableURL("about:blank#x"));
    EXPECT_TRUE(Registry::isMatchableURL("CHROME://settings"));
    Registry::LocalState state{{"A", "B"}, {}};
    EXPECT_EQ(Registry::fallbackProfileDir(1, state), u"A");
    EXPECT_EQ(Registry::fallbackProfileDir(2, state), u"B");
    EXPECT_EQ(Registry::fallbackProfileDir(3, state), u"A");
    EXPECT_EQ(Registry::fallbackProfileDir(0, state), u"A");
    // With an empty list there is no first entry to fall back on either.
    EXPECT_EQ(Registry::fallbackProfileDir(1, {}), std::nullopt);
}

} // namespace
} // namespace pelorin
