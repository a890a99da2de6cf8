#include "cli/MatchIndices.h"

namespace pelorin::cli::MatchIndices {

QByteArray toText(const QList<qsizetype> &indices)
{
    QByteArray text;
    for (qsizetype i = 0; i < indices.size(); ++i) {
        if (i > 0)
            text += ',';
        text += QByteArray::number(indices[i]);
    }
    return text;
}

QJsonArray toJson(const QList<qsizetype> &indices)
{
    QJsonArray array;
    for (const qsizetype index : indices)
        array.append(qint64(index));
    return array;
}

} // namespace pelorin::cli::MatchIndices
