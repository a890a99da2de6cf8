#include "core/browsers/TabScripts.h"
#include "support/CtlProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::CtlRun;

class ScriptCommandTest : public ::testing::Test {
protected:
    QString write(const QString &name, const QByteArray &content)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    static CtlRun ctl(const QStringList &arguments)
    {
        return test::runProgram(QStringLiteral(PELORIN_CTL),
                                QStringList{QStringLiteral("script")} + arguments);
    }

    QTemporaryDir folder;
    const QString chrome = QStringLiteral("com.google.Chrome");
};

TEST_F(ScriptCommandTest, RunsTheFetchScriptOnASimulatedBrowser)
{
    const QString state = write(QStringLiteral("state.json"), R"({"bundleID": "com.google.Chrome",
        "windows": [{"id": 1, "tabs": [{"id": 7, "title": "Hello", "url": "https://h.test/", "pinned": true, "lastAccessed": 1767225600000}]}, {"id": "w2", "tabs": []}]})");
    const QString script =
        write(QStringLiteral("fetch.applescript"), TabScripts::chromiumFetch(chrome).toUtf8());

    const CtlRun json =
        ctl({script, QStringLiteral("--simulate"), state, QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    EXPECT_EQ(
        QJsonDocument::fromJson(json.out).array(),
        QJsonDocument::fromJson(
            R"([[["Hello"], ["https://h.test/"], 1, [7], [1, [false], [false], [true], [1767225600000]]], )"
            R"([[], [], "w2", [], []]])")
            .array());

    const CtlRun text = ctl({script, QStringLiteral("--simulate"), state});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    EXPECT_EQ(
        text.out,
        QByteArray(R"({{{"Hello"}, {"https://h.test/"}, 1, {7}, )"
                   R"({1, {false}, {false}, {true}, {1767225600000}}}, {{}, {}, "w2", {}, {}}})") +
            '\n');
}

TEST_F(ScriptCommandTest, PrintsTheMappedErrorOnFailure)
{
    const QString state =
        write(QStringLiteral("state.json"),
              R"({"bundleID": "com.google.Chrome", "faults": ["notAuthorized"]})");
    const QString script =
        write(QStringLiteral("fetch.applescript"), TabScripts::chromiumFetch(chrome).toUtf8());
    const CtlRun unauthorized =
        ctl({script, QStringLiteral("--simulate"), state, QStringLiteral("--json")});
    EXPECT_EQ(unauthorized.exitCode, 1);
    EXPECT_TRUE(unauthorized.out.isEmpty());
    const QJsonObject error = QJsonDocument::fromJson(unauthorized.err).object();
    EXPECT_EQ(error.value(QStringLiteral("error")), QStringLiteral("notAuthorized"));
    EXPECT_EQ(error.value(QStringLiteral("bundleID")), chrome);

    const QString gone =
        write(QStringLiteral("gone.applescript"),
              TabScripts::chromiumActivateByTabID(chrome, QStringLiteral("404")).toUtf8());
    const QString open =
        write(QStringLiteral("open.json"), R"({"bundleID": "com.google.Chrome", "windows": []})");
    const CtlRun closed = ctl({gone, QStringLiteral("--simulate"), open});
    EXPECT_EQ(closed.exitCode, 1);
    EXPECT_EQ(
        closed.err,
        "pelorin-ctl: Script failed for com.google.Chrome: This tab is no longer open. (9001)\n");
}

TEST_F(ScriptCommandTest, RefusesBadInputWithAClearMessage)
{
    const QString script = write(QStringLiteral("s.applescript"), "return 1");
    const QString broken = write(QStringLiteral("broken.json"), "{\"bundleID\": ");
    const CtlRun badState = ctl({script, QStringLiteral("--simulate"), broken});
    EXPECT_EQ(badState.exitCode, 1);
    EXPECT_TRUE(badState.err.startsWith("pelorin-ctl: " + broken.toUtf8() + ": not valid JSON"))
        << badState.err.toStdString();

    const CtlRun missing = ctl({folder.filePath(QStringLiteral("nope.applescript"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.startsWith("pelorin-ctl: cannot read ")) << missing.err.toStdString();

    EXPECT_EQ(ctl({}).exitCode, 2);
    const CtlRun syntax = ctl({write(QStringLiteral("bad.applescript"), "return (1")});
    EXPECT_EQ(syntax.exitCode, 1);
    EXPECT_EQ(syntax.err,
              "pelorin-ctl: Script failed for : Expected “)” but found end of script. (-2741)\n");
}

} // namespace
} // namespace pelorin
