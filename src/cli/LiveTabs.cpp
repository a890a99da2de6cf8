#include "cli/LiveTabs.h"

#include "core/browsers/TabAggregator.h"
#include "platform/linux/BridgeScriptableApplication.h"

namespace pelorin::cli::LiveTabs {

TabFetchResult fetch()
{
    BridgeApplicationResolver::installShared();
    QFuture<TabFetchResult> result = TabAggregator(TabAggregator::defaultProviders()).fetchAll();
    result.waitForFinished();
    return result.result();
}

QJsonObject toJson(const TabFetchFailure &failure)
{
    return {{QStringLiteral("browser"), failure.browser.rawValue()},
            {QStringLiteral("bundleID"), failure.error.bundleID()},
            {QStringLiteral("description"), failure.error.description()}};
}

QByteArray failureLines(const QList<TabFetchFailure> &failures)
{
    QByteArray lines;
    for (const TabFetchFailure &failure : failures) {
        lines += "pelorin-ctl: " + failure.browser.rawValue().toUtf8() + ": " +
                 failure.error.description().toUtf8() + '\n';
    }
    return lines;
}

} // namespace pelorin::cli::LiveTabs
