#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>

namespace pelorin::cli {

// Matched character positions as the commands print them.
namespace MatchIndices {

QByteArray toText(const QList<qsizetype> &indices); // "0,3,4"
QJsonArray toJson(const QList<qsizetype> &indices);

} // namespace MatchIndices

} // namespace pelorin::cli
