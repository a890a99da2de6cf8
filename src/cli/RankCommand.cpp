/*
 * Ranks the tabs of a JSON file for one query. The file is read whole, and an error in it ends the
 * command; then the index takes the tabs and SearchResultOutput prints their ranking.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/SearchResultOutput.h"
#include "cli/TabJson.h"
#include "core/search/TabSearchIndex.h"

namespace pelorin::cli {

CommandResult runRank(const QStringList &arguments)
{
    Arguments args(QStringLiteral("rank"));
    const QCommandLineOption tabsOption(QStringLiteral("tabs"),
                                        QStringLiteral("JSON file with an array of tabs."),
                                        QStringLiteral("FILE"));
    args.parser().addOption(tabsOption);
    if (const auto error = args.parse(arguments, 1, 1))
        return CommandResult::failure(exitUsage, *error);
    // QCommandLineParser has no required options, so a missing --tabs is caught here.
    if (!args.parser().isSet(tabsOption))
        return CommandResult::failure(exitUsage, QStringLiteral("rank: --tabs FILE is required"));

    QString error;
    const std::optional<QList<Tab>> tabs =
        TabJson::readFile(args.parser().value(tabsOption), error);
    if (!tabs)
        return CommandResult::failure(exitFailure, QStringLiteral("rank: ") + error);

    TabSearchIndex index(TabSearchIndex::Queries::one);
    index.setTabs(*tabs);
    // The ranking's hits point at tabs, so it is formatted at once, while the index and the tabs
    // live.
    return CommandResult::success(
        SearchResultOutput::format(index.rank(args.positional().first()), args.json()));
}

} // namespace pelorin::cli
