/*
 * Fetches the open tabs, indexes them and prints their ranking for one query.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/LiveTabs.h"
#include "cli/SearchResultOutput.h"
#include "core/search/TabSearchIndex.h"

namespace pelorin::cli {

// The open tabs ranked for a query, printed as `rank` prints them.
CommandResult runSearch(LinuxServices &services, const QStringList &arguments)
{
    Arguments args(QStringLiteral("search"));
    if (const auto error = args.parse(arguments, 1, 1))
        return CommandResult::failure(exitUsage, *error);
    const TabFetchResult result = LiveTabs::fetch(services.aggregator());
    TabSearchIndex index(TabSearchIndex::Queries::one);
    index.setTabs(result.tabs);
    // Browsers that failed do not change the exit code: their lines go to the error output, beside
    // the ranking of the tabs that were read.
    return {0, SearchResultOutput::format(index.rank(args.positional().first()), args.json()),
            LiveTabs::failureLines(result.failures)};
}

} // namespace pelorin::cli
