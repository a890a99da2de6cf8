#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/LiveTabs.h"
#include "cli/SearchResultOutput.h"
#include "core/search/TabSearchIndex.h"

namespace pelorin::cli {

// The open tabs ranked for a query, printed as `rank` prints them; with --recent in the panel's
// most-recent-first order, which also breaks ties. As with `tabs`, a browser that could not be
// read fails the command, after what was found is printed.
CommandResult runSearch(LinuxServices &services, const QStringList &arguments)
{
    Arguments args(QStringLiteral("search"));
    args.parser().addOption(LiveTabs::recentOption());
    if (const auto error = args.parse(arguments, 1, 1))
        return CommandResult::failure(exitUsage, *error);
    const TabOrder order = LiveTabs::orderOf(args);
    const TabFetchResult result = LiveTabs::fetch(services.aggregator());
    TabSearchIndex index(TabSearchIndex::Queries::one);
    index.setTabOrder(order);
    index.setTabs(inOrder(result.tabs, order));
    return {result.failures.isEmpty() ? 0 : exitFailure,
            SearchResultOutput::format(index.rank(args.positional().first()), args.json()),
            LiveTabs::failureLines(result.failures)};
}

} // namespace pelorin::cli
