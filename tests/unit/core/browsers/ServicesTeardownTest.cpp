// Taking the services down while they work: every call in flight ends before its service is gone,
// so nothing can call back later, and nothing is left behind (the sanitizer build checks for
// leaks and for use after free).
#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/ChromiumFaviconStore.h"
#include "core/browsers/DataFolderAccess.h"
#include "core/browsers/FaviconService.h"
#include "core/browsers/TabAggregator.h"
#include "core/browsers/TabProviderFactory.h"
#include "support/FakeHost.h"

#include <QThread>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// Scripts that take a while and answer an empty window list.
class SlowScriptHost final : public ScriptHost {
public:
    std::unique_ptr<ScriptObject> createScript(const QString &) override
    {
        return std::make_unique<Script>();
    }

private:
    class Script final : public ScriptObject {
    public:
        bool compile(std::optional<ScriptErrorInfo> &) override { return true; }
        ScriptDescriptorPointer execute(std::optional<ScriptErrorInfo> &errorInfo) override
        {
            QThread::msleep(150);
            errorInfo = ScriptErrorInfo{{ScriptErrorKey::number, 9001},
                                        {ScriptErrorKey::message, QStringLiteral("gone")}};
            return nullptr;
        }
    };
};

class SlowFolders final : public DataFolderAccess {
public:
    bool readDataFolder(BrowserKind, const std::function<void(const QString &)> &read) override
    {
        QThread::msleep(100);
        read(QStringLiteral("/nonexistent"));
        return true;
    }
};

class SlowStore final : public ChromiumFaviconStore {
public:
    using ChromiumFaviconStore::ChromiumFaviconStore;
    std::optional<QByteArray> favicon(const QString &, const QString &, BrowserKind) override
    {
        QThread::msleep(100);
        return QByteArray("icon");
    }
};

Tab tabAt(BrowserKind browser, const QString &url)
{
    Tab tab;
    tab.browser = browser;
    tab.url = url;
    tab.tabID = QStringLiteral("7");
    return tab;
}

TEST(ServicesTeardown, WorkInFlightEndsBeforeItsServiceGoes)
{
    QFuture<TabFetchResult> fetch;
    QFuture<ActivatedWindow> activation;
    QList<QFuture<std::optional<QByteArray>>> icons;
    {
        // In the order the services object owns them; they go in reverse.
        test::FakeHost host;
        host.workspace.launch(BrowserKind(BrowserKind::chrome).bundleID());
        host.workspace.launch(BrowserKind(BrowserKind::chromium).bundleID());
        AppleScriptRunner runner(std::make_shared<SlowScriptHost>());
        const TabProviderFactory providers(runner);
        TabAggregator aggregator(host.workspace, providers.defaultProviders());
        SlowFolders folders;
        FaviconService favicons(folders, std::make_shared<SlowStore>(host.fileManager));

        fetch = aggregator.fetchAll();
        activation = providers.make(BrowserKind::chrome)->activate(tabAt(BrowserKind::chrome, {}));
        for (const char *url : {"https://a.test/", "https://b.test/", "https://a.test/x"})
            icons << favicons.favicon(tabAt(BrowserKind::chromium, QString::fromLatin1(url)));
        // Each script takes 150 ms: the services go while the browsers are still answering.
    }
    ASSERT_TRUE(fetch.isFinished());
    EXPECT_EQ(fetch.result().failures.size(), 2) << "both browsers answered, with failures";
    EXPECT_TRUE(activation.isFinished());
    for (const auto &icon : icons) {
        ASSERT_TRUE(icon.isFinished());
        EXPECT_EQ(icon.result(), QByteArray("icon"));
    }
}

} // namespace
} // namespace pelorin
