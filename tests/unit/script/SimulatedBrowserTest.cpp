#include "ScriptFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

namespace pelorin {
namespace {

struct BadState {
    const char *json;
    const char *error;
};

class SimulatedBrowserStateTest : public ::testing::TestWithParam<BadState> {};

TEST_P(SimulatedBrowserStateTest, RefusesABadStateWithAClearError)
{
    QString error;
    EXPECT_EQ(SimulatedBrowser::fromJson(GetParam().json, &error), nullptr);
    EXPECT_EQ(error.toStdString(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatedBrowserStateTest,
    ::testing::Values(
        BadState{"{", "not valid JSON: unterminated object at offset 1"},
        BadState{"[]", "the state must be a JSON object"},
        BadState{R"({"windows": []})", "state.bundleID: required"},
        BadState{R"({"bundleID": "a", "window": []})", "state: unknown key \"window\""},
        BadState{R"({"bundleID": "a", "faults": ["sleepy"]})",
                 "state.faults: unknown fault [\"sleepy\"]"},
        BadState{R"({"bundleID": "a", "windows": [{"tabs": []}]})",
                 "state.windows[0].id: expected a number or a string"},
        BadState{R"({"bundleID": "a", "windows": [{"id": 1, "tabs": [{"id": 1, "title": 5}]}]})",
                 "state.windows[0].tabs[0].title: expected a string"},
        BadState{
            R"({"bundleID": "a", "windows": [{"id": 1, "activeTab": 2, "tabs": [{"id": 1}]}]})",
            "state.windows[0].activeTab: expected a tab position"},
        BadState{R"({"bundleID": "a", "windows": {}})", "state.windows: expected an array"},
        BadState{R"({"bundleID": "a", "windows": [{"id": 1, "tabs": [{"id": 1, "muted": 1}]}]})",
                 "state.windows[0].tabs[0].muted: expected true or false"},
        BadState{
            R"({"bundleID": "a", "windows": [{"id": 1, "tabs": [{"id": 1, "pinned": "yes"}]}]})",
            "state.windows[0].tabs[0].pinned: expected true or false"},
        BadState{
            R"({"bundleID": "a", "windows": [{"id": 1, "tabs": [{"id": 1, "lastAccessed": -1}]}]})",
            "state.windows[0].tabs[0].lastAccessed: expected whole milliseconds since the epoch"},
        BadState{
            R"({"bundleID": "a", "windows": [{"id": 1, "tabs": [{"id": 1, "lastAccessed": 1.5}]}]})",
            "state.windows[0].tabs[0].lastAccessed: expected whole milliseconds since the epoch"},
        BadState{
            R"({"bundleID": "a", "windows": [{"id": 1, "tabs": [{"id": 1, "lastAccessed": "1"}]}]})",
            "state.windows[0].tabs[0].lastAccessed: expected whole milliseconds since the epoch"}));

TEST(SimulatedBrowser, StateRoundTripsWithDefaults)
{
    QString error;
    const auto browser = SimulatedBrowser::fromJson(
        R"({"bundleID": "com.brave.Browser", "faults": ["tabIDsUnreadable"],
            "windows": [{"id": 3, "tabs": [{"id": "x", "title": "T", "url": "u"}]}]})",
        &error);
    ASSERT_TRUE(browser) << error.toStdString();
    EXPECT_EQ(browser->name(), QStringLiteral("Brave"));
    const QJsonObject expected =
        QJsonDocument::fromJson(
            R"({"bundleID": "com.brave.Browser", "name": "Brave", "idsAsReals": false,
            "faults": ["tabIDsUnreadable"],
            "windows": [{"id": 3, "activeTab": 1, "tabs": [{"id": "x", "title": "T", "url": "u", "name": "T"}]}]})")
            .object();
    EXPECT_EQ(browser->state(), expected) << QJsonDocument(browser->state()).toJson().toStdString();
}

// A tab's states are written only when set, as they are read.
TEST(SimulatedBrowser, TabStatesRoundTrip)
{
    const QByteArray tabs =
        R"([{"id": 1, "title": "", "url": "", "name": "", "audible": true, "muted": true,
             "pinned": true, "lastAccessed": 1767225600000},
            {"id": 2, "title": "", "url": "", "name": "", "lastAccessed": 0},
            {"id": 3, "title": "", "url": "", "name": ""}])";
    QString error;
    const auto browser = SimulatedBrowser::fromJson(
        R"({"bundleID": "b", "windows": [{"id": 1, "tabs": )" + tabs + "}]}", &error);
    ASSERT_TRUE(browser) << error.toStdString();
    EXPECT_EQ(browser->state()["windows"][0]["tabs"].toArray(),
              QJsonDocument::fromJson(tabs).array());
}

class ScriptEngineTest : public test::ScriptFixture {};

class SimulatedFaultTest : public test::ScriptFixture,
                           public ::testing::WithParamInterface<std::pair<const char *, qint64>> {};

// Every request to an unreachable browser fails with the fault's number, even activate.
TEST_P(SimulatedFaultTest, FailsEveryRequest)
{
    browser(QByteArray(R"({"bundleID": "org.example.b", "name": "B", "faults": [")") +
            GetParam().first + R"("], "windows": [{"id": 1, "tabs": []}]})");
    for (const char *statement : {"count of windows", "activate"}) {
        const Outcome outcome = run(QStringLiteral("tell application id \"org.example.b\"\n") +
                                    QString::fromUtf8(statement) + QStringLiteral("\nend tell"));
        EXPECT_EQ(outcome.number(), GetParam().second) << statement;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SimulatedFaultTest,
                         ::testing::Values(std::pair{"notRunning", qint64{-600}},
                                           std::pair{"notAuthorized", qint64{-1743}},
                                           std::pair{"timedOut", qint64{-1712}}));

TEST_F(ScriptEngineTest, ApplicationIdsMatchIgnoringCase)
{
    browser(R"({"bundleID": "com.google.Chrome", "windows": [{"id": 1, "tabs": []}]})");
    EXPECT_EQ(
        run(QStringLiteral("tell application id \"COM.GOOGLE.CHROME\" to return count of windows"))
            .shown(),
        QStringLiteral("1"));
}

TEST_F(ScriptEngineTest, WindowsStayTheSameObjectWhenReordered)
{
    browser(
        R"({"bundleID": "b", "windows": [{"id": 1, "tabs": [{"id": 10}, {"id": 11}]}, {"id": 2, "tabs": [{"id": 20}]}]})");
    const Outcome outcome = run(QStringLiteral(R"(tell application id "b"
    set second to window 2
    set index of second to 1
    set current tab of window 2 to tab 2 of window 2
    return {id of second, index of second, id of current tab of window 2, active tab index of window 2, index of tab 2 of window 2, id of every tab of every window}
end tell)"));
    ASSERT_FALSE(outcome.error) << outcome.message().toStdString();
    EXPECT_EQ(outcome.shown(), QStringLiteral("{2, 1, 11, 2, 2, {{20}, {10, 11}}}"));
}

TEST_F(ScriptEngineTest, TabStatesAreReadPerTabAndForEveryTab)
{
    browser(R"({"bundleID": "b", "windows": [{"id": 1, "tabs": [
        {"id": 10, "audible": true, "lastAccessed": 1767225600000},
        {"id": 11, "muted": true, "pinned": true}]}]})");
    const Outcome outcome = run(QStringLiteral(R"(tell application id "b"
    set first to tab 1 of window 1
    return {audible of first, muted of first, pinned of first, last accessed of first, audible of every tab of window 1, muted of every tab of window 1, pinned of every tab of window 1, last accessed of every tab of window 1, last accessed of tabs of every window}
end tell)"));
    ASSERT_FALSE(outcome.error) << outcome.message().toStdString();
    EXPECT_EQ(outcome.shown(), QStringLiteral("{true, false, false, 1767225600000, {true, false}, "
                                              "{false, true}, {false, true}, "
                                              "{1767225600000, missing value}, "
                                              "{{1767225600000, missing value}}}"));
}

// Windows have no such states, and scripts cannot change them.
TEST_F(ScriptEngineTest, TabStatesAreReadOnlyAndOfTabsAlone)
{
    browser(R"({"bundleID": "b", "windows": [{"id": 1, "tabs": [{"id": 10}]}]})");
    const struct {
        const char *statement;
        qint64 number;
        const char *message;
    } cases[] = {
        {"pinned of window 1", -1728, "Can’t get pinned of window."},
        {"last accessed of window 1", -1728, "Can’t get last accessed of window."},
        {"set muted of tab 1 of window 1 to true", -10006,
         "Can’t set muted of tab of window of application \"b\" to true."},
        {"set muted of window 1 to true", -10006, "Can’t set muted of window to true."},
    };
    for (const auto &c : cases) {
        const Outcome outcome = run(QStringLiteral("tell application id \"b\"\n") +
                                    QString::fromUtf8(c.statement) + QStringLiteral("\nend tell"));
        EXPECT_EQ(outcome.number(), c.number) << c.statement;
        EXPECT_EQ(outcome.message().toStdString(), c.message) << c.statement;
    }
    // Words of the language now: never a variable's name.
    for (const char *word : {"audible", "muted", "pinned", "last"}) {
        EXPECT_EQ(run(QStringLiteral("set %1 to 1").arg(QLatin1StringView(word))).number(), -2741)
            << word;
    }
}

// An application whose every request throws an exception of its own.
class BrokenApplication final : public ScriptableApplication {
public:
    QString name() const override { return QStringLiteral("Broken"); }
    QList<ScriptElementKey> windows() override { throw std::runtime_error("socket closed"); }
    ScriptValue windowID(ScriptElementKey) override { return {}; }
    qint64 activeTabIndex(ScriptElementKey) override { return 1; }
    QList<ScriptElementKey> tabs(ScriptElementKey) override { return {}; }
    ScriptValue tabID(ScriptElementKey) override { return {}; }
    QString tabTitle(ScriptElementKey) override { return {}; }
    QString tabURL(ScriptElementKey) override { return {}; }
    QString tabName(ScriptElementKey) override { return {}; }
    void setWindowIndex(ScriptElementKey, qint64) override {}
    void setActiveTabIndex(ScriptElementKey, qint64) override {}
    void activate() override {}
};

TEST_F(ScriptEngineTest, AnApplicationsOwnFailureIsAScriptErrorThatTrySwallows)
{
    registry->add(QStringLiteral("broken"), std::make_shared<BrokenApplication>());
    const Outcome caught =
        run(QStringLiteral("tell application id \"broken\"\ntry\ncount of windows\non error m "
                           "number n\nreturn {m, n}\nend try\nend tell"));
    EXPECT_EQ(caught.shown(), QStringLiteral("{\"socket closed\", -2700}"));
    const Outcome uncaught =
        run(QStringLiteral("tell application id \"broken\" to count of windows"));
    EXPECT_EQ(uncaught.number(), -2700);
    EXPECT_EQ(uncaught.message(), QStringLiteral("socket closed"));
}

TEST_F(ScriptEngineTest, DescriptorsAnswerItemsAndText)
{
    browser(R"({"bundleID": "b", "windows": [{"id": 1, "tabs": []}]})");
    std::optional<ScriptErrorInfo> error;
    const ScriptDescriptorPointer result =
        engine
            .createScript(QStringLiteral("tell application id \"b\" to return {\"a\", 2, 2.5, "
                                         "true, missing value, {}, window 1}"))
            ->execute(error);
    ASSERT_FALSE(error);
    EXPECT_EQ(result->kind(), ScriptDescriptor::Kind::list);
    EXPECT_EQ(result->numberOfItems(), 7);
    EXPECT_EQ(result->descriptorAtIndex(0), nullptr);
    EXPECT_EQ(result->descriptorAtIndex(8), nullptr);
    const std::vector<std::optional<QString>> texts{
        QStringLiteral("a"), QStringLiteral("2"), QStringLiteral("2.5"), QStringLiteral("true"),
        std::nullopt,        std::nullopt,        std::nullopt};
    for (qint64 i = 1; i <= 7; ++i) {
        EXPECT_EQ(result->descriptorAtIndex(i)->stringValue(),
                  texts[static_cast<std::size_t>(i - 1)])
            << i;
        EXPECT_EQ(result->descriptorAtIndex(i)->numberOfItems(), 0);
    }
    EXPECT_EQ(result->descriptorAtIndex(7)->kind(), ScriptDescriptor::Kind::reference);
    // Booleans and numbers as they are; a text is neither.
    const std::vector<std::optional<double>> numbers{
        std::nullopt, 2.0, 2.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    for (qint64 i = 1; i <= 7; ++i) {
        EXPECT_EQ(result->descriptorAtIndex(i)->numberValue(),
                  numbers[static_cast<std::size_t>(i - 1)])
            << i;
        EXPECT_EQ(result->descriptorAtIndex(i)->booleanValue(),
                  i == 4 ? std::optional(true) : std::nullopt)
            << i;
    }
    EXPECT_EQ(result->stringValue(), std::nullopt);
}

TEST_F(ScriptEngineTest, CompileReportsTheSyntaxErrorMapAndExecuteCompilesFirst)
{
    std::unique_ptr<ScriptObject> script = engine.createScript(QStringLiteral("return (1"));
    std::optional<ScriptErrorInfo> error;
    EXPECT_FALSE(script->compile(error));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, (ScriptErrorInfo{{ScriptErrorKey::number, qint64{-2741}},
                                       {ScriptErrorKey::message,
                                        QStringLiteral("Expected “)” but found end of script.")},
                                       {ScriptErrorKey::briefMessage,
                                        QStringLiteral("Expected “)” but found end of script.")}}));
    std::optional<ScriptErrorInfo> executeError;
    EXPECT_EQ(script->execute(executeError), nullptr);
    EXPECT_EQ(executeError, error);
}

} // namespace
} // namespace pelorin
