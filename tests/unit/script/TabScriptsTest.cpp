#include "core/browsers/TabScripts.h"

#include "ScriptFixture.h"

#include <QJsonArray>

namespace pelorin {
namespace {

const QString chrome = QStringLiteral("com.google.Chrome");
const QString safari = QStringLiteral("com.apple.Safari");

// The texts, line for line. Raw strings keep the indentation visible.
TEST(TabScriptTexts, ChromiumFetch)
{
    EXPECT_EQ(TabScripts::chromiumFetch(chrome),
              QStringLiteral(R"(tell application id "com.google.Chrome"
    set output to {}
    repeat with w from 1 to count of windows
        set win to window w
        set winID to ""
        try
            set winID to id of win
        end try
        if (count of tabs of win) is 0 then
            set end of output to {{}, {}, winID, {}, {}}
        else
            set tabIDs to {}
            try
                set tabIDs to id of every tab of win
            end try
            set tabStates to {}
            try
                set end of tabStates to active tab index of win
                set end of tabStates to audible of every tab of win
                set end of tabStates to muted of every tab of win
                set end of tabStates to pinned of every tab of win
                set end of tabStates to last accessed of every tab of win
            end try
            set end of output to {title of every tab of win, URL of every tab of win, winID, tabIDs, tabStates}
        end if
    end repeat
    return output
end tell)"));
}

TEST(TabScriptTexts, SafariFetch)
{
    EXPECT_EQ(TabScripts::safariFetch(safari),
              QStringLiteral(R"(tell application id "com.apple.Safari"
    set output to {}
    repeat with w from 1 to count of windows
        set win to window w
        set winID to ""
        try
            set winID to id of win
        end try
        if (count of tabs of win) is 0 then
            set end of output to {{}, {}, winID}
        else
            set end of output to {name of every tab of win, URL of every tab of win, winID}
        end if
    end repeat
    return output
end tell)"));
}

TEST(TabScriptTexts, ChromiumActivations)
{
    EXPECT_EQ(TabScripts::chromiumActivateByTabID(chrome, QStringLiteral("42")),
              QStringLiteral(R"(tell application id "com.google.Chrome"
    set targetWin to missing value
    set targetIdx to 0
    repeat with w from 1 to count of windows
        set win to window w
        try
            set tabIDs to id of every tab of win
            repeat with i from 1 to count of tabIDs
                set v to item i of tabIDs
                if (v is 42 or (v as text) is "42") then
                    set targetWin to win
                    set targetIdx to i
                    exit repeat
                end if
            end repeat
        end try
        if targetIdx > 0 then exit repeat
    end repeat
    if targetIdx is 0 then error "This tab is no longer open." number 9001
    activate
    set active tab index of targetWin to targetIdx
    set index of targetWin to 1
end tell)"));
    EXPECT_EQ(TabScripts::chromiumActivateByPosition(chrome, 2, 7),
              QStringLiteral(R"(tell application id "com.google.Chrome"
    activate
    set active tab index of window 2 to 7
    set index of window 2 to 1
end tell)"));
}

TEST(TabScriptTexts, SafariActivations)
{
    EXPECT_EQ(TabScripts::safariActivateByWindowID(safari, QStringLiteral("w-1"), 3,
                                                   QStringLiteral("https://a.test/\"q\"")),
              QStringLiteral(R"(tell application id "com.apple.Safari"
    set targetWin to missing value
    repeat with w from 1 to count of windows
        set didMatch to false
        try
            set v to id of window w
            if ((v as text) is "w-1") then set didMatch to true
        end try
        if didMatch then
            set targetWin to window w
            exit repeat
        end if
    end repeat
    if targetWin is missing value then error "This window is no longer open." number 9001
    set urls to {}
    try
        set urls to URL of every tab of targetWin
    end try
    set targetIdx to 0
    if (count of urls) >= 3 then
    if (item 3 of urls) is "https://a.test/\"q\"" then set targetIdx to 3
end if
if targetIdx is 0 then
    repeat with i from 1 to count of urls
        if (item i of urls) is "https://a.test/\"q\"" then
            set targetIdx to i
            exit repeat
        end if
    end repeat
end if
if targetIdx is 0 then
    if (count of urls) >= 3 then set targetIdx to 3
end if
    if targetIdx is 0 then error "This tab is no longer open." number 9001
    activate
    set current tab of targetWin to tab targetIdx of targetWin
    set index of targetWin to 1
end tell)"));
    const QStringList emptyURL =
        TabScripts::safariActivateByWindowID(safari, QStringLiteral("5"), 2, {}).split(u'\n');
    ASSERT_EQ(emptyURL.size(), 25);
    EXPECT_EQ(emptyURL[6],
              QStringLiteral(
                  "            if (v is 5 or (v as text) is \"5\") then set didMatch to true"));
    EXPECT_EQ(emptyURL[19], QStringLiteral("    if (count of urls) >= 2 then set targetIdx to 2"));
    EXPECT_EQ(TabScripts::safariActivateByPosition(safari, 1, 4),
              QStringLiteral(R"(tell application id "com.apple.Safari"
    activate
    set current tab of window 1 to tab 4 of window 1
    set index of window 1 to 1
end tell)"));
}

// ---- the scripts against simulated browsers

const QByteArray chromeState = R"({"bundleID": "com.google.Chrome", "windows": [
    {"id": 11, "activeTab": 1, "tabs": [{"id": 101, "title": "Alpha", "url": "https://alpha.test/",
                                         "pinned": true, "lastAccessed": 1767225600000},
                                        {"id": 102, "title": "Beta", "url": "https://beta.test/",
                                         "audible": true, "muted": true}]},
    {"id": 12, "tabs": []},
    {"id": "w-13", "activeTab": 2, "tabs": [{"id": "t-1", "title": "Gamma \"quoted\"", "url": "https://gamma.test/"},
                                            {"id": 104, "title": "Delta", "url": "https://delta.test/"}]}]})";

class TabScriptRunTest : public test::ScriptFixture {
protected:
    QJsonArray windowIDs(const SimulatedBrowser &browser)
    {
        QJsonArray ids;
        for (const QJsonValue window : browser.state().value(QStringLiteral("windows")).toArray())
            ids.append(window.toObject().value(QStringLiteral("id")));
        return ids;
    }
    qint64 activeTab(const SimulatedBrowser &browser, int windowPosition)
    {
        return browser.state()
            .value(QStringLiteral("windows"))
            .toArray()
            .at(windowPosition - 1)
            .toObject()
            .value(QStringLiteral("activeTab"))
            .toInteger();
    }
};

TEST_F(TabScriptRunTest, ChromiumFetchAnswersOneItemPerWindow)
{
    browser(chromeState);
    const Outcome outcome = run(TabScripts::chromiumFetch(chrome));
    ASSERT_FALSE(outcome.error) << outcome.message().toStdString();
    EXPECT_EQ(
        outcome.shown(),
        QStringLiteral(
            R"({{{"Alpha", "Beta"}, {"https://alpha.test/", "https://beta.test/"}, 11, {101, 102}, )"
            R"({1, {false, true}, {false, true}, {true, false}, {1767225600000, missing value}}}, )"
            R"({{}, {}, 12, {}, {}}, )"
            R"({{"Gamma \"quoted\"", "Delta"}, {"https://gamma.test/", "https://delta.test/"}, "w-13", {"t-1", 104}, )"
            R"({2, {false, false}, {false, false}, {false, false}, {missing value, missing value}}}})"));
}

TEST_F(TabScriptRunTest, FetchWithUnreadableIdsAnswersEmptyTextAndEmptyLists)
{
    browser(
        R"({"bundleID": "com.google.Chrome", "faults": ["windowIDsUnreadable", "tabIDsUnreadable"],
        "windows": [{"id": 1, "tabs": [{"id": 5, "title": "T", "url": "u"}]}]})");
    EXPECT_EQ(run(TabScripts::chromiumFetch(chrome)).shown(),
              QStringLiteral(
                  R"({{{"T"}, {"u"}, "", {}, {1, {false}, {false}, {false}, {missing value}}}})"));
}

TEST_F(TabScriptRunTest, FetchAnswersRealIdsAsReals)
{
    browser(R"({"bundleID": "com.google.Chrome", "idsAsReals": true,
        "windows": [{"id": 5123, "tabs": [{"id": 42, "title": "T", "url": "u"}]}]})");
    EXPECT_EQ(
        run(TabScripts::chromiumFetch(chrome)).shown(),
        QStringLiteral(
            R"({{{"T"}, {"u"}, 5123.0, {42.0}, {1, {false}, {false}, {false}, {missing value}}}})"));
}

// A browser whose model has the tabs and their active one but none of the other states, as the
// Chromium family has on a Mac: it still lists, with what its model has.
class ModelWithoutStates final : public ScriptableApplication {
public:
    QString name() const override { return QStringLiteral("Plain"); }
    QList<ScriptElementKey> windows() override { return {1}; }
    ScriptValue windowID(ScriptElementKey) override { return ScriptValue::integer(7); }
    qint64 activeTabIndex(ScriptElementKey) override { return 2; }
    QList<ScriptElementKey> tabs(ScriptElementKey) override { return {1, 2}; }
    ScriptValue tabID(ScriptElementKey tab) override { return ScriptValue::integer(70 + tab); }
    QString tabTitle(ScriptElementKey tab) override { return QString::number(tab); }
    QString tabURL(ScriptElementKey) override { return QStringLiteral("u"); }
    QString tabName(ScriptElementKey tab) override { return tabTitle(tab); }
    void setWindowIndex(ScriptElementKey, qint64) override {}
    void setActiveTabIndex(ScriptElementKey, qint64) override {}
    void activate() override {}
};

TEST_F(TabScriptRunTest, FetchOfABrowserWhoseModelLacksTheStatesStillLists)
{
    registry->add(QStringLiteral("org.example.plain"), std::make_shared<ModelWithoutStates>());
    const Outcome outcome = run(TabScripts::chromiumFetch(QStringLiteral("org.example.plain")));
    ASSERT_FALSE(outcome.error) << outcome.message().toStdString();
    EXPECT_EQ(outcome.shown(), QStringLiteral(R"({{{"1", "2"}, {"u", "u"}, 7, {71, 72}, {2}}})"));
    // It says so as of a property a tab does not have.
    for (const char *property : {"audible", "muted", "pinned", "last accessed"}) {
        const Outcome asked =
            run(QStringLiteral("tell application id \"org.example.plain\" to return %1 of tab 1 of "
                               "window 1")
                    .arg(QLatin1StringView(property)));
        EXPECT_EQ(asked.number(), -1728) << property;
        EXPECT_EQ(asked.message().toStdString(), "Can’t get " + std::string(property) + " of tab.");
    }
    EXPECT_EQ(run(QStringLiteral("tell application id \"org.example.plain\" to return active tab "
                                 "index of tab 1 of window 1"))
                  .message()
                  .toStdString(),
              "Can’t get active tab index of tab.")
        << "the same words as for a property no tab has";
}

TEST_F(TabScriptRunTest, FetchOfABrowserWithoutWindowsIsEmpty)
{
    browser(R"({"bundleID": "com.google.Chrome", "windows": []})");
    EXPECT_EQ(run(TabScripts::chromiumFetch(chrome)).shown(), QStringLiteral("{}"));
}

TEST_F(TabScriptRunTest, SafariFetchAnswersNamesUrlsAndWindowId)
{
    browser(R"({"bundleID": "com.apple.Safari", "windows": [
        {"id": 7, "tabs": [{"id": 1, "title": "ignored", "name": "Start", "url": "https://s.test/"}]},
        {"id": 8, "tabs": []}]})");
    EXPECT_EQ(run(TabScripts::safariFetch(safari)).shown(),
              QStringLiteral(R"({{{"Start"}, {"https://s.test/"}, 7}, {{}, {}, 8}})"));
}

TEST_F(TabScriptRunTest, FetchOfAnUnauthorizedBrowserFailsWith1743)
{
    browser(R"({"bundleID": "com.google.Chrome", "faults": ["notAuthorized"], "windows": []})");
    const Outcome outcome = run(TabScripts::chromiumFetch(chrome));
    EXPECT_EQ(outcome.number(), -1743);
    EXPECT_EQ(outcome.error->value(ScriptErrorKey::appName).toString(),
              QStringLiteral("Google Chrome"));
}

TEST_F(TabScriptRunTest, ChromiumActivationByTabIDSelectsTheTabAndRaisesItsWindow)
{
    const auto simulated = browser(chromeState);
    for (const QString &id : {QStringLiteral("104"), QStringLiteral("t-1")}) {
        const Outcome outcome = run(TabScripts::chromiumActivateByTabID(chrome, id));
        ASSERT_FALSE(outcome.error) << outcome.message().toStdString();
    }
    // Activating 104 selected tab 2 of window w-13 and raised it; "t-1" then selected tab 1.
    EXPECT_EQ(windowIDs(*simulated), (QJsonArray{QStringLiteral("w-13"), 11, 12}));
    EXPECT_EQ(activeTab(*simulated, 1), 1);
    EXPECT_EQ(simulated->activationCount(), 2);
}

TEST_F(TabScriptRunTest, ChromiumActivationMatchesIdsAnsweredAsReals)
{
    const auto simulated =
        browser(R"({"bundleID": "com.google.Chrome", "idsAsReals": true, "windows": [
        {"id": 1, "tabs": [{"id": 1, "title": "a", "url": "a"}]},
        {"id": 2, "tabs": [{"id": 7, "title": "b", "url": "b"}, {"id": 8, "title": "c", "url": "c"}]}]})");
    ASSERT_FALSE(run(TabScripts::chromiumActivateByTabID(chrome, QStringLiteral("8"))).error);
    EXPECT_EQ(windowIDs(*simulated), (QJsonArray{2, 1}));
    EXPECT_EQ(activeTab(*simulated, 1), 2);
}

TEST_F(TabScriptRunTest, ChromiumActivationOfAClosedTabFailsWith9001)
{
    const auto simulated = browser(chromeState);
    const Outcome outcome = run(TabScripts::chromiumActivateByTabID(chrome, QStringLiteral("999")));
    EXPECT_EQ(outcome.number(), 9001);
    EXPECT_EQ(outcome.message(), QStringLiteral("This tab is no longer open."));
    EXPECT_EQ(simulated->activationCount(), 0);
}

TEST_F(TabScriptRunTest, ChromiumActivationSkipsWindowsWithUnreadableTabIds)
{
    browser(R"({"bundleID": "com.google.Chrome", "faults": ["tabIDsUnreadable"],
        "windows": [{"id": 1, "tabs": [{"id": 5, "title": "T", "url": "u"}]}]})");
    EXPECT_EQ(run(TabScripts::chromiumActivateByTabID(chrome, QStringLiteral("5"))).number(), 9001);
}

TEST_F(TabScriptRunTest, ActivationByPositionSelectsOrFailsWithTheEnginesOwnError)
{
    const auto simulated = browser(chromeState);
    ASSERT_FALSE(run(TabScripts::chromiumActivateByPosition(chrome, 3, 1)).error);
    EXPECT_EQ(windowIDs(*simulated), (QJsonArray{QStringLiteral("w-13"), 11, 12}));
    EXPECT_EQ(activeTab(*simulated, 1), 1);

    const Outcome noWindow = run(TabScripts::chromiumActivateByPosition(chrome, 4, 1));
    EXPECT_EQ(noWindow.number(), -1719);
    EXPECT_EQ(noWindow.message(),
              QStringLiteral("Google Chrome got an error: Can’t get window 4. Invalid index."));
    EXPECT_EQ(run(TabScripts::chromiumActivateByPosition(chrome, 1, 3)).number(), -1719);
}

const QByteArray safariState = R"({"bundleID": "com.apple.Safari", "windows": [
    {"id": 21, "tabs": [{"id": 1, "title": "x", "url": "https://x.test/"}]},
    {"id": 22, "tabs": [{"id": 1, "title": "a", "url": "https://a.test/"},
                        {"id": 2, "title": "b", "url": "https://b.test/"},
                        {"id": 3, "title": "a again", "url": "https://a.test/"}]}]})";

struct LookupCase {
    qint64 rememberedIndex;
    const char *url;
    qint64 selected; // 0: fails with 9001
};

class SafariLookupTest : public TabScriptRunTest,
                         public ::testing::WithParamInterface<LookupCase> {};

// The remembered position if it still shows the URL, else the first tab with the URL, else the
// remembered position; an empty URL only uses the position.
TEST_P(SafariLookupTest, PicksTheTab)
{
    const auto simulated = browser(safariState);
    const LookupCase lookup = GetParam();
    const Outcome outcome = run(TabScripts::safariActivateByWindowID(
        safari, QStringLiteral("22"), lookup.rememberedIndex, QString::fromUtf8(lookup.url)));
    if (lookup.selected == 0) {
        EXPECT_EQ(outcome.number(), 9001);
        EXPECT_EQ(outcome.message(), QStringLiteral("This tab is no longer open."));
        return;
    }
    ASSERT_FALSE(outcome.error) << outcome.message().toStdString();
    EXPECT_EQ(windowIDs(*simulated), (QJsonArray{22, 21}));
    EXPECT_EQ(activeTab(*simulated, 1), lookup.selected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SafariLookupTest,
                         ::testing::Values(LookupCase{3, "https://a.test/", 3},
                                           LookupCase{2, "https://a.test/", 1},
                                           LookupCase{2, "https://gone.test/", 2},
                                           LookupCase{9, "https://b.test/", 2},
                                           LookupCase{9, "https://gone.test/", 0},
                                           LookupCase{2, "", 2}, LookupCase{4, "", 0}));

TEST_F(TabScriptRunTest, SafariActivationOfAClosedWindowFailsWith9001)
{
    browser(safariState);
    const Outcome outcome =
        run(TabScripts::safariActivateByWindowID(safari, QStringLiteral("99"), 1, {}));
    EXPECT_EQ(outcome.number(), 9001);
    EXPECT_EQ(outcome.message(), QStringLiteral("This window is no longer open."));
}

TEST_F(TabScriptRunTest, SafariActivationByPosition)
{
    const auto simulated = browser(safariState);
    ASSERT_FALSE(run(TabScripts::safariActivateByPosition(safari, 2, 2)).error);
    EXPECT_EQ(windowIDs(*simulated), (QJsonArray{22, 21}));
    EXPECT_EQ(activeTab(*simulated, 1), 2);
    const Outcome gone = run(TabScripts::safariActivateByPosition(safari, 1, 5));
    EXPECT_EQ(gone.number(), -1719);
    EXPECT_EQ(gone.message(),
              QStringLiteral("Safari got an error: Can’t get tab 5. Invalid index."));
}

} // namespace
} // namespace pelorin
