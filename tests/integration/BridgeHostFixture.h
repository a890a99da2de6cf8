#pragma once

#include "core/browsers/Tab.h"
#include "platform/linux/bridge/BridgeWindow.h"
#include "support/FakeBrowser.h"
#include "support/ScopedEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace pelorin::test {

// Real pelorin-bridge processes, each with a FakeBrowser for its browser, in a runtime folder of
// the test's own.
class BridgeHostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }

    static QString host() { return QStringLiteral(PELORIN_BRIDGE); }

    // Starts a host and consumes its greeting.
    static std::unique_ptr<FakeBrowser>
    startHost(const QString &browser = QStringLiteral("chromium"))
    {
        auto fake = std::make_unique<FakeBrowser>(host(), browser);
        EXPECT_TRUE(fake->waitForSocket());
        const auto hello = fake->nextRequest();
        EXPECT_TRUE(hello.has_value());
        if (hello) {
            EXPECT_EQ(hello->value("type").toString(), QStringLiteral("hello"));
        }
        return fake;
    }

    // Answers the next `windows` request with `windows`.
    static void answerWindows(FakeBrowser &browser, const QJsonArray &windows)
    {
        const auto request = browser.nextRequest();
        ASSERT_TRUE(request.has_value());
        answerWindowsTo(browser, *request, windows);
    }

    static void answerWindowsTo(FakeBrowser &browser, const QJsonObject &request,
                                const QJsonArray &windows)
    {
        ASSERT_EQ(request.value("type").toString(), QStringLiteral("windows"));
        browser.send({{"id", request.value("id")}, {"ok", true}, {"windows", windows}});
    }

    QTemporaryDir runtime;
    test::ScopedEnvironment environment;
};

// A window and a tab as the extension lists them.
inline QJsonObject window(qint64 id, qint64 focusedAt, const QJsonArray &tabs)
{
    return {{"id", double(id)}, {"focusedAt", double(focusedAt)}, {"tabs", tabs}};
}

inline QJsonObject tab(qint64 id, const QString &title, bool active = false)
{
    return {{"id", double(id)},
            {"title", title},
            {"url", "https://example.test/" + title},
            {"active", active}};
}

// A Chromium tab as the app lists it through the host of `hostPid`: window 1 there, this tab id.
inline Tab bridgeTab(qint64 hostPid, const QString &tabID)
{
    Tab tab;
    tab.browser = BrowserKind::chromium;
    tab.windowID = BridgeWindowID{hostPid, 1}.text();
    tab.tabID = tabID;
    return tab;
}

} // namespace pelorin::test
