#include "cli/Command.h"
#include "cli/Commands.h"

namespace pelorin::cli {

const std::vector<Command> &commands()
{
    static const std::vector<Command> table{
        {QStringLiteral("browsers"), QStringLiteral("browsers [--json]"), runBrowsers},
        {QStringLiteral("match"), QStringLiteral("match PATTERN TEXT [--json]"), runMatch},
        {QStringLiteral("rank"), QStringLiteral("rank QUERY --tabs FILE [--json]"), runRank},
    };
    return table;
}

} // namespace pelorin::cli
