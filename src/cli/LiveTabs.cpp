#include "cli/LiveTabs.h"

namespace pelorin::cli::LiveTabs {

TabFetchResult fetch(TabAggregator &aggregator)
{
    QFuture<TabFetchResult> result = aggregator.fetchAll();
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
