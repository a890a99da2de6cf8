/*
 * Turns one list of positions into comma-separated text through ColumnWriter, or into a JSON array
 * of integers.
 */
#include "cli/MatchIndices.h"

#include "cli/ColumnWriter.h"

namespace pelorin::cli::MatchIndices {

QByteArray toText(const QList<qsizetype> &indices)
{
    ColumnWriter text;
    text.numbers(indices);
    return text.take();
}

QJsonArray toJson(const QList<qsizetype> &indices)
{
    QJsonArray array;
    for (const qsizetype index : indices)
        array.append(qint64(index));
    return array;
}

} // namespace pelorin::cli::MatchIndices
