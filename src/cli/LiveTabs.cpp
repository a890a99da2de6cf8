#include "cli/LiveTabs.h"

#include "cli/ColumnWriter.h"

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
    // A browser's error may quote what a page put in its title: shown, never acted on.
    ColumnWriter lines;
    for (const TabFetchFailure &failure : failures) {
        lines.text(QStringLiteral("pelorin-ctl: ") + failure.browser.rawValue() +
                   QStringLiteral(": ") + failure.error.description());
        lines.endLine();
    }
    return lines.take();
}

QCommandLineOption recentOption()
{
    return {QStringLiteral("recent"),
            QStringLiteral("Most recently used tabs first (the current one last); ties too.")};
}

TabOrder orderOf(const Arguments &args)
{
    return args.isSet(QStringLiteral("recent")) ? TabOrder::mostRecentFirst : TabOrder::asListed;
}

} // namespace pelorin::cli::LiveTabs
