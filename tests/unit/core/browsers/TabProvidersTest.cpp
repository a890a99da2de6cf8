#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/ChromiumTabProvider.h"
#include "core/browsers/SafariTabProvider.h"
#include "core/browsers/TabAggregator.h"
#include "core/browsers/TabProviderFactory.h"
#include "script/ScriptApplicationRegistry.h"
#include "script/ScriptEngine.h"
#include "script/ScriptValueDescriptor.h"
#include "script/SimulatedBrowser.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// Providers on a runner of their own whose engine answers for simulated browsers.
class TabProvidersTest : public ::testing::Test {
protected:
    std::shared_ptr<SimulatedBrowser> simulate(const QByteArray &json)
    {
        QString error;
        auto browser = SimulatedBrowser::fromJson(json, &error);
        EXPECT_TRUE(browser) << error.toStdString();
        registry->add(browser->bundleID(), browser);
        return browser;
    }

    template <typename T> static T await(QFuture<T> future)
    {
        future.waitForFinished();
        return future.result();
    }

    static TabProviderError failureOf(QFuture<ActivatedWindow> future)
    {
        try {
            future.waitForFinished();
        } catch (const TabProviderError &error) {
            return error;
        }
        ADD_FAILURE() << "no failure";
        return TabProviderError::invalidResponse(QString());
    }

    std::shared_ptr<ScriptApplicationRegistry> registry =
        std::make_shared<ScriptApplicationRegistry>();
    AppleScriptRunner runner{std::make_shared<ScriptEngine>(registry)};
};

QJsonObject frontWindow(const SimulatedBrowser &browser)
{
    return browser.state().value("windows").toArray().first().toObject();
}

QStringList ids(const QList<Tab> &tabs)
{
    QStringList result;
    for (const Tab &tab : tabs)
        result << tab.id();
    return result;
}

TEST_F(TabProvidersTest, ChromiumFetchReadsEveryWindowInOrder)
{
    simulate(R"({"bundleID": "com.brave.Browser", "windows": [
        {"id": 7, "activeTab": 2, "tabs": [{"id": 71, "title": "A \"q\" \\", "url": "https://a.test/"},
                                            {"id": 72, "title": "Ünï 😀", "url": "https://b.test/"}]},
        {"id": 8, "tabs": []},
        {"id": "w-9", "tabs": [{"id": 91, "title": "C", "url": "https://c.test/"}]}]})");
    ChromiumTabProvider provider(BrowserKind::brave, runner);
    const QList<Tab> tabs = await(provider.fetchTabs());

    EXPECT_EQ(ids(tabs), (QStringList{"brave|w7|t71", "brave|w7|t72", "brave|ww-9|t91"}));
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabs[0].title, QStringLiteral("A \"q\" \\"));
    EXPECT_EQ(tabs[1].title, QStringLiteral("Ünï 😀"));
    EXPECT_EQ(tabs[2].windowIndex, 3) << "the empty window keeps its position";
    EXPECT_EQ(tabs[2].tabIndex, 1);
    for (const Tab &tab : tabs)
        EXPECT_EQ(tab.accountHint, std::nullopt) << "only Chrome windows get hints";
}

TEST_F(TabProvidersTest, ChromiumFetchReadsEachTabsState)
{
    simulate(R"({"bundleID": "org.chromium.Chromium", "windows": [
        {"id": 1, "activeTab": 2, "tabs": [
            {"id": 11, "title": "a", "url": "u", "pinned": true, "lastAccessed": 1767225600000},
            {"id": 12, "title": "b", "url": "u", "audible": true, "muted": true,
             "lastAccessed": 1767225700000}]},
        {"id": 2, "tabs": [{"id": 21, "title": "c", "url": "u"}]}]})");
    const QList<Tab> tabs = await(ChromiumTabProvider(BrowserKind::chromium, runner).fetchTabs());
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabs[0].state, (TabState{false, false, false, true, 1767225600000}));
    EXPECT_EQ(tabs[1].state, (TabState{true, true, true, false, 1767225700000}));
    EXPECT_EQ(tabs[2].state, (TabState{true, false, false, false, std::nullopt}))
        << "the only tab of its window is its active one";
}

TEST_F(TabProvidersTest, UnreadableAndRealIdentifiers)
{
    simulate(R"({"bundleID": "com.microsoft.edgemac", "idsAsReals": true,
                 "windows": [{"id": 5123, "tabs": [{"id": 42, "title": "T", "url": "u"}]}]})");
    const QList<Tab> reals = await(ChromiumTabProvider(BrowserKind::edge, runner).fetchTabs());
    ASSERT_EQ(reals.size(), 1);
    EXPECT_EQ(reals[0].windowID, QStringLiteral("5123"));
    EXPECT_EQ(reals[0].tabID, QStringLiteral("42"));

    simulate(
        R"({"bundleID": "com.vivaldi.Vivaldi", "faults": ["windowIDsUnreadable", "tabIDsUnreadable"],
                 "windows": [{"id": 1, "tabs": [{"id": 2, "title": "T", "url": "u"}]}]})");
    const QList<Tab> unreadable =
        await(ChromiumTabProvider(BrowserKind::vivaldi, runner).fetchTabs());
    ASSERT_EQ(unreadable.size(), 1);
    EXPECT_EQ(unreadable[0].windowID, std::nullopt);
    EXPECT_EQ(unreadable[0].tabID, std::nullopt);
    EXPECT_EQ(unreadable[0].id(), QStringLiteral("vivaldi|1|1|u"));
}

TEST_F(TabProvidersTest, FailuresPassThroughUnchanged)
{
    simulate(
        R"({"bundleID": "org.chromium.Chromium", "faults": ["notAuthorized"], "windows": []})");
    QFuture<QList<Tab>> fetch = ChromiumTabProvider(BrowserKind::chromium, runner).fetchTabs();
    try {
        fetch.waitForFinished();
        ADD_FAILURE() << "fetch succeeded";
    } catch (const TabProviderError &error) {
        EXPECT_EQ(error, TabProviderError::notAuthorized(QStringLiteral("org.chromium.Chromium")));
    }
}

TEST_F(TabProvidersTest, ActivationByIdentifierAndByPosition)
{
    const auto chrome = simulate(R"({"bundleID": "com.google.Chrome", "windows": [
        {"id": 1, "tabs": [{"id": 11, "title": "a", "url": "u1"}]},
        {"id": 2, "tabs": [{"id": 21, "title": "b", "url": "u2"}, {"id": 22, "title": "c", "url": "u3"}]}]})");
    ChromiumTabProvider provider(BrowserKind::chrome, runner);
    const Tab byID{BrowserKind::chrome,  2, 2, "c", "u3", std::nullopt, QStringLiteral("2"),
                   QStringLiteral("22"), {}};
    EXPECT_EQ(await(provider.activate(byID)), ActivatedWindow{}) << "a script names no window";
    EXPECT_EQ(frontWindow(*chrome).value("id").toInt(), 2) << "its window comes first";
    EXPECT_EQ(frontWindow(*chrome).value("activeTab").toInt(), 2);
    EXPECT_EQ(chrome->activationCount(), 1);

    const Tab closed{BrowserKind::chrome,  2, 2, "c", "u3", std::nullopt, QStringLiteral("2"),
                     QStringLiteral("99"), {}};
    EXPECT_EQ(failureOf(provider.activate(closed)),
              TabProviderError::scriptFailed(QStringLiteral("com.google.Chrome"),
                                             QStringLiteral("This tab is no longer open. (9001)")));

    // Without a tab identifier, the recorded position is used as it stands.
    const Tab byPosition{BrowserKind::chrome, 2, 1, "a", "u1", std::nullopt, std::nullopt,
                         std::nullopt,        {}};
    await(provider.activate(byPosition));
    EXPECT_EQ(frontWindow(*chrome).value("id").toInt(), 1);
    const Tab gone{BrowserKind::chrome, 9, 1, "x", "y", std::nullopt, std::nullopt,
                   std::nullopt,        {}};
    const TabProviderError error = failureOf(provider.activate(gone));
    EXPECT_EQ(error.kind(), TabProviderError::Kind::scriptFailed);
    EXPECT_TRUE(error.message().endsWith(QStringLiteral("(-1719)")) ||
                error.message().endsWith(QStringLiteral("(-1728)")))
        << error.message().toStdString();
}

// Reaches the tabs whose window identifier starts with "direct", and records what it was asked.
class RecordingActivator final : public TabActivator {
public:
    bool reaches(const Tab &tab) const override
    {
        return tab.windowID && tab.windowID->startsWith(u"direct");
    }
    QFuture<ActivatedWindow> activate(const Tab &tab) override
    {
        asked << tab.id();
        return QtFuture::makeReadyFuture(ActivatedWindow{tab.windowID, tab.title, 4242});
    }

    QStringList asked;
};

TEST_F(TabProvidersTest, TabsTheActivatorReachesGoToItAndTheOthersToAScript)
{
    const auto chromium = simulate(R"({"bundleID": "org.chromium.Chromium", "windows": [
        {"id": 1, "tabs": [{"id": 11, "title": "a", "url": "u1"}, {"id": 12, "title": "b", "url": "u2"}]}]})");
    RecordingActivator direct;
    const std::shared_ptr<TabProvider> provider =
        TabProviderFactory(runner, ChromiumTabProvider::noProfiles, &direct)
            .make(BrowserKind::chromium);

    const Tab reached{
        BrowserKind::chromium, 1, 2, "b", "u2", std::nullopt, QStringLiteral("direct.1"),
        QStringLiteral("12"),  {}};
    EXPECT_EQ(await(provider->activate(reached)),
              (ActivatedWindow{QStringLiteral("direct.1"), QStringLiteral("b"), 4242}));
    EXPECT_EQ(direct.asked, QStringList{reached.id()});
    EXPECT_EQ(chromium->activationCount(), 0) << "no script ran";

    const Tab scripted{BrowserKind::chromium, 1, 2, "b", "u2", std::nullopt, QStringLiteral("1"),
                       QStringLiteral("12"),  {}};
    EXPECT_EQ(await(provider->activate(scripted)), ActivatedWindow{});
    EXPECT_EQ(direct.asked.size(), 1);
    EXPECT_EQ(chromium->activationCount(), 1);
    EXPECT_EQ(frontWindow(*chromium).value("activeTab").toInt(), 2);
}

// Reaches the tabs whose window identifier starts with "direct"; closes them, or fails with
// `failure` when one is set.
class RecordingCloser final : public TabCloser {
public:
    bool reaches(const Tab &tab) const override
    {
        return tab.windowID && tab.windowID->startsWith(u"direct");
    }
    QFuture<void> close(const Tab &tab) override
    {
        asked << tab.id();
        if (failure)
            return QtFuture::makeExceptionalFuture(std::make_exception_ptr(*failure));
        return QtFuture::makeReadyFuture();
    }

    QStringList asked;
    std::optional<TabProviderError> failure;
};

std::optional<TabProviderError> closingFailure(QFuture<void> closing)
{
    try {
        closing.waitForFinished();
    } catch (const TabProviderError &error) {
        return error;
    }
    return std::nullopt;
}

// Tabs are closed through the closer alone, which answers for the provider; a tab it does not
// reach is not closed, and the user is told why in words that name the browser.
TEST_F(TabProvidersTest, TabsAreClosedThroughTheCloser)
{
    const auto vivaldi = simulate(R"({"bundleID": "com.vivaldi.Vivaldi", "windows": [
        {"id": 1, "tabs": [{"id": 11, "title": "a", "url": "u1"}]}]})");
    RecordingCloser closer;
    const std::shared_ptr<TabProvider> provider =
        TabProviderFactory(runner, ChromiumTabProvider::noProfiles, nullptr, &closer)
            .make(BrowserKind::vivaldi);
    const Tab reached{
        BrowserKind::vivaldi, 1, 1, "a", "u1", std::nullopt, QStringLiteral("direct.1"),
        QStringLiteral("11"), {}};
    EXPECT_EQ(closingFailure(provider->close(reached)), std::nullopt);
    EXPECT_EQ(closer.asked, QStringList{reached.id()});

    const QString bundleID = BrowserKind(BrowserKind::vivaldi).bundleID();
    closer.failure = TabProviderError::scriptFailed(bundleID, QStringLiteral("refused"));
    EXPECT_EQ(closingFailure(provider->close(reached)), closer.failure) << "passed on as it is";

    Tab unreached = reached;
    unreached.windowID = QStringLiteral("1");
    const std::optional<TabProviderError> refused = closingFailure(provider->close(unreached));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->bundleID(), bundleID);
    EXPECT_TRUE(refused->message().startsWith(u"Pelorin cannot close this tab of Vivaldi"))
        << refused->message().toStdString();
    EXPECT_TRUE(refused->message().contains(u"Reload the Pelorin extension in Vivaldi"))
        << refused->message().toStdString();
    EXPECT_EQ(closer.asked.size(), 2);
    EXPECT_EQ(vivaldi->activationCount(), 0) << "no script ran";

    // Without a closer the browser cannot be asked at all.
    const std::optional<TabProviderError> unsupported =
        closingFailure(TabProviderFactory(runner).make(BrowserKind::vivaldi)->close(reached));
    ASSERT_TRUE(unsupported.has_value());
    EXPECT_EQ(unsupported->message(), QStringLiteral("Pelorin cannot close tabs of Vivaldi."));
}

// Firefox answers the Chromium family's scripts under its own identity; its window ids need not be
// consecutive.
TEST_F(TabProvidersTest, FirefoxIsScriptedUnderItsOwnIdentity)
{
    const auto firefox = simulate(R"({"bundleID": "org.mozilla.firefox", "windows": [
        {"id": 3, "tabs": [{"id": 4, "title": "Ωmega", "url": "https://o.test/"}]},
        {"id": 17, "tabs": [{"id": 30, "title": "b", "url": "u2"}]}]})");
    simulate(R"({"bundleID": "org.chromium.Chromium", "windows": [
        {"id": 1, "tabs": [{"id": 1, "title": "not firefox", "url": "u"}]}]})");
    const std::shared_ptr<TabProvider> provider =
        TabProviderFactory(runner).make(BrowserKind::firefox);
    const QList<Tab> tabs = await(provider->fetchTabs());
    EXPECT_EQ(ids(tabs), (QStringList{"firefox|w3|t4", "firefox|w17|t30"}));
    await(provider->activate(tabs[1]));
    EXPECT_EQ(frontWindow(*firefox).value("id").toInt(), 17);
    EXPECT_EQ(firefox->activationCount(), 1);
}

TEST_F(TabProvidersTest, SafariFetchAndActivation)
{
    const auto safari = simulate(R"({"bundleID": "com.apple.Safari", "windows": [
        {"id": 3, "tabs": [{"id": 1, "title": "t", "name": "Named", "url": "https://x.test/\"q\""},
                           {"id": 2, "title": "t2", "name": "Other", "url": "https://y.test/"}]}]})");
    SafariTabProvider provider(runner);
    const QList<Tab> tabs = await(provider.fetchTabs());
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0].title, QStringLiteral("Named")) << "Safari lists tab names";
    EXPECT_EQ(tabs[0].tabID, std::nullopt);
    EXPECT_EQ(tabs[1].id(), QStringLiteral("safari|w3|2|https://y.test/"));

    await(provider.activate(tabs[0]));
    EXPECT_EQ(frontWindow(*safari).value("activeTab").toInt(), 1);
    Tab moved = tabs[1];
    moved.windowID = QStringLiteral("404");
    EXPECT_EQ(failureOf(provider.activate(moved)).message(),
              QStringLiteral("This window is no longer open. (9001)"));
}

ScriptValue texts(std::initializer_list<const char *> items)
{
    ScriptList list;
    for (const char *item : items)
        list.push_back(ScriptValue::text(QString::fromUtf8(item)));
    return ScriptValue::list(list);
}

ScriptValue list(std::initializer_list<ScriptValue> items)
{
    return ScriptValue::list(ScriptList(items));
}

ScriptDescriptorPointer answer(std::initializer_list<ScriptValue> windows)
{
    return std::make_shared<ScriptValueDescriptor>(list(windows));
}

// Shapes no real browser answers with, straight into the parser.
TEST(TabProviderParsing, MalformedWindowsAreSkippedWithoutShiftingPositions)
{
    const ScriptDescriptorPointer reply = answer({
        list({texts({"a", "b", "c"}), texts({"u1", "u2"}), ScriptValue::text("1"),
              list({ScriptValue::integer(10), ScriptValue::integer(11)})}),
        ScriptValue(),                                                    // missing window
        list({texts({"x"})}),                                             // too few items
        list({texts({"d"}), texts({"u4"}), ScriptValue::text(""),         // no window id
              list({ScriptValue::integer(1), ScriptValue::integer(2)})}), // ids don't fit
        list({list({ScriptValue::integer(5)}), list({ScriptValue()}), ScriptValue::real(7.0)}),
    });
    const QList<Tab> tabs = ChromiumTabProvider::parse(BrowserKind::chromium, reply);
    ASSERT_EQ(tabs.size(), 4);
    EXPECT_EQ(tabs[0].id(), QStringLiteral("chromium|w1|t10"));
    EXPECT_EQ(tabs[1].id(), QStringLiteral("chromium|w1|t11")) << "extra titles are ignored";
    EXPECT_EQ(tabs[2].windowIndex, 4);
    EXPECT_EQ(tabs[2].windowID, std::nullopt);
    EXPECT_EQ(tabs[2].tabID, std::nullopt);
    EXPECT_EQ(tabs[3].windowID, QStringLiteral("7"));
    EXPECT_EQ(tabs[3].title, QStringLiteral("5")) << "a number reads as its text";
    EXPECT_EQ(tabs[3].url, QString()) << "missing value reads as the empty text";

    EXPECT_TRUE(ChromiumTabProvider::parse(BrowserKind::chromium, answer({})).isEmpty());
    EXPECT_TRUE(SafariTabProvider::parse(nullptr).isEmpty());
}

ScriptValue flags(std::initializer_list<bool> items)
{
    ScriptList list;
    for (const bool item : items)
        list.push_back(ScriptValue::boolean(item));
    return ScriptValue::list(list);
}

// One window of two tabs, "a" and "b", with `states` as its fifth item.
ScriptDescriptorPointer twoTabsWith(const ScriptValue &states)
{
    return answer({list({texts({"a", "b"}), texts({"u1", "u2"}), ScriptValue::text("1"),
                         list({ScriptValue::integer(10), ScriptValue::integer(11)}), states})});
}

QList<TabState> statesOf(const ScriptDescriptorPointer &reply)
{
    QList<TabState> states;
    for (const Tab &tab : ChromiumTabProvider::parse(BrowserKind::chromium, reply))
        states << tab.state;
    return states;
}

// Each state as far as it can be read; anything else keeps its default and loses no tab.
TEST(TabProviderParsing, TabStatesAreReadAsFarAsTheyCanBe)
{
    const qint64 time = 1767225600000;
    const ScriptValue times = list({ScriptValue::integer(time), ScriptValue::real(double(time))});
    const TabState plain;
    const struct {
        const char *name;
        ScriptValue states;
        QList<TabState> expected;
    } cases[] = {
        {"every state",
         list({ScriptValue::integer(2), flags({true, false}), flags({false, true}),
               flags({true, true}), list({ScriptValue::integer(time), ScriptValue()})}),
         {{false, true, false, true, time}, {true, false, true, true, std::nullopt}}},
        {"the active tab alone",
         list({ScriptValue::integer(1)}),
         {{true, false, false, false, std::nullopt}, plain}},
        {"none", list({}), {plain, plain}},
        {"not a list", ScriptValue::text("states"), {plain, plain}},
        {"an active index that is no integer",
         list({ScriptValue::text("2"), flags({true, true})}),
         {{false, true, false, false, std::nullopt}, {false, true, false, false, std::nullopt}}},
        {"an active index that names no tab", list({ScriptValue::integer(3)}), {plain, plain}},
        {"flags that do not match the tabs",
         list({ScriptValue::integer(0), flags({true}), flags({true, true, true}),
               flags({true, false})}),
         {{false, false, false, true, std::nullopt}, plain}},
        {"flags that are not Booleans",
         list({ScriptValue::integer(0), list({ScriptValue::integer(1), ScriptValue::text("true")}),
               list({ScriptValue(), ScriptValue::list({})}), flags({false, false})}),
         {plain, plain}},
        {"times whole or real",
         list({ScriptValue::integer(0), flags({}), flags({}), flags({}), times}),
         {{false, false, false, false, time}, {false, false, false, false, time}}},
        {"times that are none",
         list({ScriptValue::integer(0), flags({false, false}), flags({false, false}),
               flags({false, false}),
               list({ScriptValue::integer(-1), ScriptValue::text("1767225600000")})}),
         {plain, plain}},
        {"times no double holds, or not a number",
         list({ScriptValue::integer(0), flags({false, false}), flags({false, false}),
               flags({false, false}),
               list({ScriptValue::real(1e300), ScriptValue::real(std::nan(""))})}),
         {plain, plain}},
        {"a fractional time",
         list({ScriptValue::integer(0), flags({false, false}), flags({false, false}),
               flags({false, false}), list({ScriptValue::real(1.5), ScriptValue::real(0)})}),
         {{false, false, false, false, 1}, {false, false, false, false, 0}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(statesOf(twoTabsWith(c.states)), c.expected) << c.name;
    // Without the fifth item at all, as a browser answers whose fetch has none.
    EXPECT_EQ(statesOf(answer({list({texts({"a"}), texts({"u"}), ScriptValue::text("1"),
                                     list({ScriptValue::integer(10)})})})),
              QList<TabState>{plain});
}

TEST(TabProviderParsing, ChromeWindowsGetTheRegistrysAccountHints)
{
    const ScriptDescriptorPointer reply = answer({
        list({texts({"a", "b"}), texts({"https://a/", "https://b/"}), ScriptValue::text("1"),
              list({})}),
        list({texts({}), texts({}), ScriptValue::text("2"), list({})}),
        list({texts({"c"}), texts({"https://c/"}), ScriptValue::text("3"), list({})}),
    });
    QList<ChromeProfileRegistry::WindowURLs> asked;
    const auto lookup = [&](const QList<ChromeProfileRegistry::WindowURLs> &windows) {
        asked = windows;
        return QMap<qint64, QString>{{3, QStringLiteral("ada@example.com")}};
    };
    const QList<Tab> tabs = ChromiumTabProvider::parse(BrowserKind::chrome, reply, lookup);
    ASSERT_EQ(asked.size(), 3) << "every window, the empty one included";
    EXPECT_EQ(asked[0].urls, (QStringList{"https://a/", "https://b/"}));
    EXPECT_TRUE(asked[1].urls.isEmpty());
    EXPECT_EQ(asked[2].windowIndex, 3);
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabs[0].accountHint, std::nullopt);
    EXPECT_EQ(tabs[2].accountHint, QStringLiteral("ada@example.com"));

    for (BrowserKind other : {BrowserKind::edge, BrowserKind::firefox}) {
        bool asked = false;
        const QList<Tab> otherTabs = ChromiumTabProvider::parse(other, reply, [&](const auto &) {
            asked = true;
            return QMap<qint64, QString>{};
        });
        EXPECT_FALSE(asked) << other.rawValue().toStdString();
        ASSERT_FALSE(otherTabs.isEmpty());
        EXPECT_EQ(otherTabs.first().browser, other);
        EXPECT_EQ(otherTabs.first().accountHint, std::nullopt);
    }
}

TEST(TabProviderParsing, DefaultProvidersServeTheCatalogueInOrder)
{
    const AppleScriptRunner runner(nullptr);
    const TabAggregator::ProviderList providers = TabProviderFactory(runner).defaultProviders();
    ASSERT_EQ(providers.size(), BrowserKind::count);
    for (std::size_t i = 0; i < providers.size(); ++i)
        EXPECT_EQ(providers[i]->browser(), BrowserKind::allCases()[i]);
    EXPECT_NE(dynamic_cast<SafariTabProvider *>(providers[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<ChromiumTabProvider *>(providers[1].get()), nullptr);
    // Firefox, last, is scripted like the Chromium family under its own identity.
    EXPECT_EQ(providers.back()->browser(), BrowserKind::firefox);
    EXPECT_NE(dynamic_cast<ChromiumTabProvider *>(providers.back().get()), nullptr);
}

} // namespace
} // namespace pelorin
