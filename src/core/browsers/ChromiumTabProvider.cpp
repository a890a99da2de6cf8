#include "core/browsers/ChromiumTabProvider.h"

#include "core/browsers/FetchAnswer.h"
#include "core/browsers/TabScripts.h"

namespace pelorin {

ChromiumTabProvider::ChromiumTabProvider(BrowserKind browser, const AppleScriptRunner &runner)
    : browser_(browser)
    , runner_(&runner)
{
    Q_ASSERT(browser.isChromiumFamily());
}

QFuture<QList<Tab>> ChromiumTabProvider::fetchTabs()
{
    const BrowserKind browser = browser_;
    // Parsing may read Chrome's history files: it runs on the pool, not on the script queue.
    return runner_->run(TabScripts::chromiumFetch(browser.bundleID()), browser.bundleID())
        .then(QtFuture::Launch::Async,
              [browser](const ScriptDescriptorPointer &answer) { return parse(browser, answer); });
}

QFuture<void> ChromiumTabProvider::activate(const Tab &tab)
{
    return runner_->run(activationScript(browser_, tab), browser_.bundleID())
        .then(QtFuture::Launch::Sync, [](const ScriptDescriptorPointer &) {});
}

QMap<qint64, QString>
ChromiumTabProvider::chromeProfiles(const QList<ChromeProfileRegistry::WindowURLs> &windows)
{
    return ChromeProfileRegistry::windowProfileMap(windows);
}

QString ChromiumTabProvider::activationScript(BrowserKind browser, const Tab &tab)
{
    if (tab.tabID)
        return TabScripts::chromiumActivateByTabID(browser.bundleID(), *tab.tabID);
    return TabScripts::chromiumActivateByPosition(browser.bundleID(), tab.windowIndex,
                                                  tab.tabIndex);
}

QList<Tab> ChromiumTabProvider::parse(BrowserKind browser,
                                      const ScriptDescriptorPointer &descriptor,
                                      const ProfileLookup &profiles)
{
    const QList<FetchedTabRow> rows = FetchAnswer::rows(descriptor, true);
    QMap<qint64, QString> hints;
    if (browser == BrowserKind::chrome && FetchAnswer::windowCount(descriptor) > 0) {
        QList<ChromeProfileRegistry::WindowURLs> windows;
        for (qint64 w = 1; w <= FetchAnswer::windowCount(descriptor); ++w)
            windows.append(ChromeProfileRegistry::WindowURLs{w, {}});
        for (const FetchedTabRow &row : rows)
            windows[row.windowIndex - 1].urls << row.url;
        hints = profiles(windows);
    }
    QList<Tab> tabs;
    tabs.reserve(rows.size());
    for (const FetchedTabRow &row : rows) {
        const auto hint = hints.constFind(row.windowIndex);
        tabs.append(Tab{browser, row.windowIndex, row.tabIndex, row.title, row.url,
                        hint != hints.cend() ? std::optional(*hint) : std::nullopt, row.windowID,
                        row.tabID});
    }
    return tabs;
}

} // namespace pelorin
