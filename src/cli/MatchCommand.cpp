/*
 * Runs FuzzyMatcher on two texts from the command line and prints the score with the matched
 * positions, as text or JSON.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/MatchIndices.h"
#include "core/search/FuzzyMatcher.h"

#include <QJsonArray>
#include <QJsonObject>

namespace pelorin::cli {

CommandResult runMatch(const QStringList &arguments)
{
    Arguments args(QStringLiteral("match"));
    if (const auto error = args.parse(arguments, 2, 2))
        return CommandResult::failure(exitUsage, *error);

    const std::optional<FuzzyMatcher::Match> found =
        FuzzyMatcher::match(args.positional()[0], args.positional()[1]);
    // The two JSON shapes share no key: a match has score and indices, a miss has only "match":
    // false.
    if (args.json()) {
        const QJsonObject object =
            found ? QJsonObject{{QStringLiteral("score"), found->score},
                                {QStringLiteral("indices"), MatchIndices::toJson(found->indices)}}
                  : QJsonObject{{QStringLiteral("match"), false}};
        return CommandResult::success(toJsonText(QJsonDocument(object)));
    }
    // A miss is an answer, not an error, so it ends with success as well.
    if (!found)
        return CommandResult::success("no match\n");
    return CommandResult::success("score " + QByteArray::number(found->score) + " indices " +
                                  MatchIndices::toText(found->indices) + '\n');
}

} // namespace pelorin::cli
