#include "core/browsers/ChromiumTabProvider.h"

#include "core/browsers/FetchAnswer.h"
#include "core/browsers/TabScripts.h"

namespace pelorin {

ChromiumTabProvider::ChromiumTabProvider(BrowserKind browser, const AppleScriptRunner &runner,
                                         ProfileLookup profiles, TabActivator *directActivation,
                                         TabCloser *closer)
    : browser_(browser)
    , runner_(&runner)
    , profiles_(std::move(profiles))
    , directActivation_(directActivation)
    , closer_(closer)
{
    Q_ASSERT(browser.usesBridge());
}

QFuture<QList<Tab>> ChromiumTabProvider::fetchTabs()
{
    const BrowserKind browser = browser_;
    // Parsing may read Chrome's history files. It runs on the browser's own script lane, which
    // holds up no other browser and which the runner waits for before it goes.
    return runner_->run(TabScripts::chromiumFetch(browser.bundleID()), browser.bundleID())
        .then(QtFuture::Launch::Sync,
              [browser, profiles = profiles_](const ScriptDescriptorPointer &answer) {
                  return parse(browser, answer, profiles);
              });
}

QFuture<ActivatedWindow> ChromiumTabProvider::activate(const Tab &tab)
{
    if (directActivation_ && directActivation_->reaches(tab))
        return directActivation_->activate(tab);
    return runner_->run(activationScript(browser_, tab), browser_.bundleID())
        .then(QtFuture::Launch::Sync,
              [](const ScriptDescriptorPointer &) { return ActivatedWindow{}; });
}

QFuture<void> ChromiumTabProvider::close(const Tab &tab)
{
    if (!closer_)
        return TabProvider::close(tab);
    if (closer_->reaches(tab))
        return closer_->close(tab);
    // Every tab listed through the extension carries the identifiers the closer needs.
    return QtFuture::makeExceptionalFuture(std::make_exception_ptr(TabProviderError::scriptFailed(
        browser_.bundleID(),
        QStringLiteral("Pelorin cannot close this tab of %1: it was listed without the "
                       "identifiers a tab is closed by. Reload the Pelorin extension in %1, then "
                       "try again.")
            .arg(browser_.displayName()))));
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
                        row.tabID, row.state});
    }
    return tabs;
}

} // namespace pelorin
