#include "cli/Command.h"
#include "cli/Commands.h"

namespace pelorin::cli {

const std::vector<Command> &commands()
{
    static const std::vector<Command> table{
        {QStringLiteral("browsers"), QStringLiteral("browsers [--json]"), runBrowsers},
        {QStringLiteral("script"), QStringLiteral("script FILE [--simulate STATE.json]... [--json]"),
         runScript},
    };
    return table;
}

} // namespace pelorin::cli
