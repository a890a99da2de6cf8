#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/LiveTabs.h"
#include "cli/SearchResultOutput.h"

namespace pelorin::cli {

// The open tabs ranked for a query, printed as `rank` prints them.
CommandResult runSearch(LinuxServices &services, const QStringList &arguments)
{
    Arguments args(QStringLiteral("search"));
    if (const auto error = args.parse(arguments, 1, 1))
        return CommandResult::failure(exitUsage, *error);
    const TabFetchResult result = LiveTabs::fetch(services.aggregator());
    const QList<SearchResult> ranked = SearchResult::rank(result.tabs, args.positional().first());
    return {0, SearchResultOutput::format(ranked, args.json()),
            LiveTabs::failureLines(result.failures)};
}

} // namespace pelorin::cli
