#include "support/CtlProcess.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::CtlRun;

CtlRun runCtl(const QStringList &arguments)
{
    return test::runProgram(QStringLiteral(PELORIN_CTL), arguments);
}

class SearchCommandsTest : public ::testing::Test {
protected:
    QString writeTabs(const QByteArray &content, const QString &name = QStringLiteral("tabs.json"))
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(SearchCommandsTest, MatchPrintsScoreAndIndices)
{
    const CtlRun hit = runCtl({"match", "ibx", "Gmail Inbox", "--json"});
    ASSERT_EQ(hit.exitCode, 0) << hit.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(hit.out).object(),
              (QJsonObject{{"score", 37}, {"indices", QJsonArray{3, 8, 10}}}));

    const CtlRun miss = runCtl({"match", "xyz", "abc", "--json"});
    ASSERT_EQ(miss.exitCode, 0);
    EXPECT_EQ(QJsonDocument::fromJson(miss.out).object(), (QJsonObject{{"match", false}}));

    EXPECT_EQ(runCtl({"match", "hub", "git-hub"}).out, "score 10202 indices 4,5,6\n");
    EXPECT_EQ(runCtl({"match", "xyz", "abc"}).out, "no match\n");
    // Arguments arrive as UTF-8 and positions count characters.
    EXPECT_EQ(
        runCtl({"match", QString::fromUtf8("caf\u00e9"), QString::fromUtf8("Cafe\u0301!")}).out,
        "score 10508 indices 0,1,2,3\n");
}

TEST_F(SearchCommandsTest, RankPrintsTheRankedResultsAsJson)
{
    const QString path = writeTabs(R"([
        {"browser": "edge", "windowIndex": 1, "tabIndex": 1, "title": "News",
         "url": "https://news.example/"},
        {"browser": "chrome", "windowIndex": 2, "tabIndex": 3, "title": "Edge cases",
         "url": "https://wiki.example/edge", "accountHint": "Work", "windowID": "7",
         "tabID": "9", "unknownKey": [1, 2]},
        {"browser": "brave", "windowIndex": 1, "tabIndex": 2, "title": "Other",
         "url": "https://other.example/", "accountHint": null, "windowID": null, "tabID": null}
    ])");
    const CtlRun run = runCtl({"rank", "edge", "--tabs", path, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray results = QJsonDocument::fromJson(run.out).array();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].toObject(),
              (QJsonObject{{"id", "chrome|w7|t9"},
                           {"score", 10508},
                           {"matchField", "title"},
                           {"matchIndices", QJsonArray{0, 1, 2, 3}},
                           {"windowLabel", QJsonValue()},
                           {"tab", QJsonObject{{"browser", "chrome"},
                                               {"windowIndex", 2},
                                               {"tabIndex", 3},
                                               {"title", "Edge cases"},
                                               {"url", "https://wiki.example/edge"},
                                               {"accountHint", "Work"},
                                               {"windowID", "7"},
                                               {"tabID", "9"},
                                               {"active", false},
                                               {"audible", false},
                                               {"muted", false},
                                               {"pinned", false}}}}));
    EXPECT_EQ(results[1][QStringLiteral("id")], QStringLiteral("edge|1|1|https://news.example/"));
    EXPECT_EQ(results[1][QStringLiteral("score")], 10158);
    EXPECT_EQ(results[1][QStringLiteral("matchField")], QStringLiteral("browser"));
    EXPECT_EQ(results[1][QStringLiteral("tab")][QStringLiteral("accountHint")], QJsonValue());
}

// A tab's state comes in and goes out with it; its window (when its browser lists several) and
// its state words are matched as its details, and each result names its window.
TEST_F(SearchCommandsTest, RankMatchesAndPrintsWindowsAndStates)
{
    const QString path = writeTabs(R"([
        {"browser": "chrome", "windowIndex": 1, "tabIndex": 1, "title": "Mail", "url": "m",
         "windowID": "1", "tabID": "1", "active": true, "lastAccessed": 1767225600000},
        {"browser": "chrome", "windowIndex": 2, "tabIndex": 1, "title": "Radio", "url": "r",
         "windowID": "2", "tabID": "2", "audible": true, "muted": null, "pinned": true},
        {"browser": "edge", "windowIndex": 1, "tabIndex": 1, "title": "Music", "url": "u",
         "audible": true, "lastAccessed": null}
    ])");
    const CtlRun audible = runCtl({"rank", "audible", "--tabs", path});
    ASSERT_EQ(audible.exitCode, 0) << audible.err.toStdString();
    EXPECT_EQ(audible.out, "edge|1|1|u\t10464\tdetails\t0,1,2,3,4,5,6\tMusic\n"
                           "chrome|w2|t2\t10155\tdetails\t9,10,11,12,13,14,15\tRadio\n");

    const CtlRun window = runCtl({"rank", "window 2", "--tabs", path, "--json"});
    ASSERT_EQ(window.exitCode, 0) << window.err.toStdString();
    const QJsonArray hits = QJsonDocument::fromJson(window.out).array();
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0]["matchField"], QStringLiteral("details"));
    EXPECT_EQ(hits[0]["windowLabel"], QStringLiteral("Window 2"));
    EXPECT_EQ(hits[0]["matchIndices"], (QJsonArray{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(hits[0]["tab"]["audible"], true);
    EXPECT_EQ(hits[0]["tab"]["muted"], false);
    EXPECT_EQ(hits[0]["tab"]["pinned"], true);
    EXPECT_FALSE(hits[0]["tab"].toObject().contains("lastAccessed"));

    const CtlRun all = runCtl({"rank", "", "--tabs", path, "--json"});
    const QJsonArray every = QJsonDocument::fromJson(all.out).array();
    ASSERT_EQ(every.size(), 3);
    EXPECT_EQ(every[0]["windowLabel"], QStringLiteral("Window 1"));
    EXPECT_EQ(every[0]["tab"]["active"], true);
    EXPECT_EQ(every[0]["tab"]["lastAccessed"].toDouble(), 1767225600000.0);
    EXPECT_EQ(every[2]["windowLabel"], QJsonValue()) << "Edge lists one window";
}

TEST_F(SearchCommandsTest, RankPrintsOneLinePerResult)
{
    const QString path = writeTabs(R"([
        {"browser": "chromium", "windowIndex": 1, "tabIndex": 1, "title": "git\thub\nhome",
         "url": "u", "windowID": "1", "tabID": "2"},
        {"browser": "chromium", "windowIndex": 1, "tabIndex": 2, "title": "nothing", "url": "v"}
    ])");
    const CtlRun run = runCtl({"rank", "git", "--tabs", path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "chromium|w1|t2\t10506\ttitle\t0,1,2\tgit hub home\n");

    const CtlRun all = runCtl({"rank", "  ", "--tabs", path});
    EXPECT_EQ(all.out.count('\n'), 2);
    EXPECT_TRUE(all.out.endsWith("chromium|1|2|v\t0\ttitle\t\tnothing\n")) << all.out.toStdString();
}

// Titles are written as ASCII up to the first other character, the rest by Qt's codec: every
// length, with a character of two, three and four UTF-8 bytes at every
// position, must come out as it went in.
TEST_F(SearchCommandsTest, RankWritesEveryTitleAsItIs)
{
    QJsonArray tabs;
    QByteArray expected;
    for (int length = 0; length <= 40; ++length) {
        QString ascii;
        for (int i = 0; i < length; ++i)
            ascii += QChar(u'!' + (i * 7 + length) % 94);
        QStringList titles{ascii};
        for (int at = 0; at <= length; ++at) {
            for (const QString &other : {QString::fromUtf8("\u00e9"), QString::fromUtf8("\u6771"),
                                         QString::fromUtf8("\U0001F44D")})
                titles << ascii.first(at) + other + ascii.sliced(at);
        }
        for (const QString &title : titles) {
            const int index = int(tabs.size()) + 1;
            tabs.append(QJsonObject{{"browser", "opera"},
                                    {"windowIndex", 1},
                                    {"tabIndex", index},
                                    {"title", title},
                                    {"url", "u"}});
            expected += "opera|1|" + QByteArray::number(index) + "|u\t0\ttitle\t\t" +
                        title.toUtf8().replace('\t', ' ') + '\n';
        }
    }
    const CtlRun run = runCtl({"rank", " ", "--tabs", writeTabs(QJsonDocument(tabs).toJson())});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, expected);
}

// Page titles and profile names come from outside. In text output none of their control
// characters may reach the terminal and act (retitle it, clear it, reorder the line); they show
// as U+FFFD. Tabs and line breaks still become spaces; JSON keeps every text exact.
TEST_F(SearchCommandsTest, TextOutputShowsControlCharactersWithoutActingOnThem)
{
    const QString hostile = QString::fromUtf8("a\x1b]0;x\x07\u202e"
                                              "b\u2066c\u0085d\u200fe\x7f"
                                              "f\tg\r\nh");
    const QByteArray shown = QString::fromUtf8("a\ufffd]0;x\ufffd\ufffdb\ufffdc\ufffdd\u200fe\ufffd"
                                               "f g  h")
                                 .toUtf8();

    const QString tabs = writeTabs(QJsonDocument(QJsonArray{QJsonObject{{"browser", "chrome"},
                                                                        {"windowIndex", 1},
                                                                        {"tabIndex", 1},
                                                                        {"title", hostile},
                                                                        {"url", "https://x.test/"},
                                                                        {"windowID", "1"},
                                                                        {"tabID", "2"}}})
                                       .toJson());
    const QString windows = writeTabs(R"([["https://x.test/"]])", QStringLiteral("windows.json"));
    // A Chrome profile whose name is the same text, for `profiles`.
    QDir(folder.path()).mkpath(QStringLiteral("google-chrome"));
    writeTabs(
        QJsonDocument(
            QJsonObject{{"profile",
                         QJsonObject{{"last_active_profiles", QJsonArray{"Default"}},
                                     {"info_cache",
                                      QJsonObject{{"Default", QJsonObject{{"name", hostile}}}}}}}})
            .toJson(),
        QStringLiteral("google-chrome/Local State"));
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());

    struct Case {
        const char *name;
        QStringList arguments;
        QByteArray text;
        QStringList jsonPath; // where the text sits in the --json output
    };
    const Case cases[] = {
        {"rank",
         {"rank", "a", "--tabs", tabs},
         "chrome|w1|t2\t10502\ttitle\t0\t" + shown + '\n',
         {"0", "tab", "title"}},
        {"rank, every tab",
         {"rank", " ", "--tabs", tabs},
         "chrome|w1|t2\t0\ttitle\t\t" + shown + '\n',
         {"0", "tab", "title"}},
        {"profiles", {"profiles"}, "Default\t" + shown + '\n', {"0", "accountHint"}},
        {"profiles of windows",
         {"profiles", "--windows", windows},
         "1\t" + shown + '\n',
         {"0", "accountHint"}},
    };
    for (const Case &c : cases) {
        const CtlRun text = runCtl(c.arguments);
        ASSERT_EQ(text.exitCode, 0) << c.name << ": " << text.err.toStdString();
        EXPECT_EQ(text.out, c.text) << c.name;

        const CtlRun json = runCtl(c.arguments + QStringList{"--json"});
        ASSERT_EQ(json.exitCode, 0) << c.name << ": " << json.err.toStdString();
        QJsonValue value = QJsonDocument::fromJson(json.out).isArray()
                               ? QJsonValue(QJsonDocument::fromJson(json.out).array())
                               : QJsonValue();
        for (const QString &step : c.jsonPath)
            value =
                value.isArray() ? value.toArray().at(step.toInt()) : value.toObject().value(step);
        EXPECT_EQ(value.toString(), hostile) << c.name;
    }
    qputenv("XDG_CONFIG_HOME", configHome);
}

TEST_F(SearchCommandsTest, MalformedTabsFailCleanly)
{
    const QByteArray valid =
        R"({"browser": "edge", "windowIndex": 1, "tabIndex": 1, "title": "t", "url": "u"})";
    struct Case {
        const char *name;
        QByteArray content;
        const char *message; // part of the error
    };
    const Case cases[] = {
        {"empty file", "", "is not valid JSON"},
        {"truncated", "[" + valid, "is not valid JSON"},
        {"garbage", "\x00\xff\xfe binary", "is not valid JSON"},
        {"invalid UTF-8",
         R"([{"browser": "edge", "title": ")"
         "\xc3\x28"
         R"("}])",
         "is not valid JSON"},
        {"deep nesting", QByteArray(100000, '['), "is not valid JSON"},
        {"object instead of array", valid, "must hold a JSON array of tabs"},
        {"number instead of tab", "[" + valid + ", 42]", "tab 2: not a JSON object"},
        {"missing browser", R"([{"windowIndex": 1, "tabIndex": 1, "title": "t", "url": "u"}])",
         "tab 1: \xe2\x80\x9c"
         "browser\xe2\x80\x9d is missing"},
        {"unknown browser",
         R"([{"browser": "netscape", "windowIndex": 1, "tabIndex": 1, "title": "t", "url": "u"}])",
         "unknown browser"},
        {"repeated key, the first counts",
         R"([{"browser": "netscape", "browser": "edge", "windowIndex": 1, "tabIndex": 1, "title": "t", "url": "u"}])",
         "unknown browser"},
        {"browser by display name",
         R"([{"browser": "Google Chrome", "windowIndex": 1, "tabIndex": 1, "title": "t", "url": "u"}])",
         "unknown browser"},
        {"index as text",
         R"([{"browser": "edge", "windowIndex": "1", "tabIndex": 1, "title": "t", "url": "u"}])",
         "windowIndex\xe2\x80\x9d must be an integer"},
        {"fractional index",
         R"([{"browser": "edge", "windowIndex": 1, "tabIndex": 1.5, "title": "t", "url": "u"}])",
         "tabIndex\xe2\x80\x9d must be an integer"},
        {"huge index",
         R"([{"browser": "edge", "windowIndex": 1e300, "tabIndex": 1, "title": "t", "url": "u"}])",
         "windowIndex\xe2\x80\x9d must be an integer"},
        {"title missing", R"([{"browser": "edge", "windowIndex": 1, "tabIndex": 1, "url": "u"}])",
         "title\xe2\x80\x9d is missing"},
        {"title misspelt",
         R"([{"browser": "edge", "windowIndex": 1, "tabIndex": 1, "titel": "t", "url": "u"}])",
         "title\xe2\x80\x9d is missing"},
        {"url as number",
         R"([{"browser": "edge", "windowIndex": 1, "tabIndex": 1, "title": "t", "url": 5}])",
         "url\xe2\x80\x9d must be a string"},
        {"tab id as number",
         R"([{"browser": "edge", "windowIndex": 1, "tabIndex": 1, "title": "t", "url": "u", "tabID": 5}])",
         "tabID\xe2\x80\x9d must be a string or null"},
        {"state as text",
         R"([{"browser": "edge", "windowIndex": 1, "tabIndex": 1, "title": "t", "url": "u", "pinned": "yes"}])",
         "pinned\xe2\x80\x9d must be true, false or null"},
        {"state as number",
         R"([{"browser": "edge", "windowIndex": 1, "tabIndex": 1, "title": "t", "url": "u", "audible": 1}])",
         "audible\xe2\x80\x9d must be true, false or null"},
        {"last use as text",
         R"([{"browser": "edge", "windowIndex": 1, "tabIndex": 1, "title": "t", "url": "u", "lastAccessed": "today"}])",
         "lastAccessed\xe2\x80\x9d must be an integer or null"},
        {"fractional last use",
         R"([{"browser": "edge", "windowIndex": 1, "tabIndex": 1, "title": "t", "url": "u", "lastAccessed": 1.5}])",
         "lastAccessed\xe2\x80\x9d must be an integer or null"},
    };
    for (const Case &c : cases) {
        const CtlRun run = runCtl({"rank", "q", "--tabs", writeTabs(c.content)});
        EXPECT_FALSE(run.crashed) << c.name;
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
        EXPECT_TRUE(run.err.startsWith("pelorin-ctl: rank: "))
            << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << c.name << ": " << run.err.toStdString();
    }
}

TEST_F(SearchCommandsTest, UnreadableTabsAndUsageErrors)
{
    const CtlRun missing = runCtl({"rank", "q", "--tabs", folder.filePath("absent.json")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("cannot read")) << missing.err.toStdString();

    const CtlRun directory = runCtl({"rank", "q", "--tabs", folder.path()});
    EXPECT_EQ(directory.exitCode, 1);
    EXPECT_TRUE(directory.err.contains("is a folder")) << directory.err.toStdString();

    for (const QStringList &arguments :
         {QStringList{"rank", "q"}, QStringList{"rank", "--tabs", "x.json"},
          QStringList{"rank", "a", "b", "--tabs", "x.json"}, QStringList{"match", "only-one"},
          QStringList{"match", "a", "b", "c"}, QStringList{"rank", "q", "--tabs"}}) {
        const CtlRun run = runCtl(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("pelorin-ctl: ")) << run.err.toStdString();
    }
}

} // namespace
} // namespace pelorin
