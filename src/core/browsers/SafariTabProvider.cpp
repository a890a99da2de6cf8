#include "core/browsers/SafariTabProvider.h"

#include "core/browsers/FetchAnswer.h"
#include "core/browsers/TabScripts.h"

namespace pelorin {

SafariTabProvider::SafariTabProvider(const AppleScriptRunner &runner)
    : runner_(&runner)
{
}

QFuture<QList<Tab>> SafariTabProvider::fetchTabs()
{
    const QString bundleID = browser().bundleID();
    return runner_->run(TabScripts::safariFetch(bundleID), bundleID)
        .then(QtFuture::Launch::Sync,
              [](const ScriptDescriptorPointer &answer) { return parse(answer); });
}

QFuture<ActivatedWindow> SafariTabProvider::activate(const Tab &tab)
{
    return runner_->run(activationScript(tab), browser().bundleID())
        .then(QtFuture::Launch::Sync,
              [](const ScriptDescriptorPointer &) { return ActivatedWindow{}; });
}

QString SafariTabProvider::activationScript(const Tab &tab)
{
    const QString &bundleID = BrowserKind(BrowserKind::safari).bundleID();
    if (tab.windowID)
        return TabScripts::safariActivateByWindowID(bundleID, *tab.windowID, tab.tabIndex, tab.url);
    return TabScripts::safariActivateByPosition(bundleID, tab.windowIndex, tab.tabIndex);
}

QList<Tab> SafariTabProvider::parse(const ScriptDescriptorPointer &descriptor)
{
    QList<Tab> tabs;
    for (const FetchedTabRow &row : FetchAnswer::rows(descriptor, false)) {
        tabs.append(Tab{BrowserKind::safari,
                        row.windowIndex,
                        row.tabIndex,
                        row.title,
                        row.url,
                        std::nullopt,
                        row.windowID,
                        std::nullopt,
                        {}});
    }
    return tabs;
}

} // namespace pelorin
