#pragma once

#include "core/browsers/Tab.h"

#include <QJsonObject>
#include <QList>
#include <optional>

namespace pelorin::cli {

// A tab as JSON: its members by name, `browser` as the raw value; `accountHint`, `windowID` and
// `tabID` null when absent; its state as `active`, `audible`, `muted` and `pinned` (booleans)
// and `lastAccessed` (milliseconds since the epoch), left out when the browser gave no time.
namespace TabJson {

QJsonObject toJson(const Tab &tab);

// Reads a file holding a JSON array of tabs. Unknown keys are ignored; the three optional
// members and the state's may be null or left out. On failure returns nothing, and `error`
// names the file and the faulty tab.
std::optional<QList<Tab>> readFile(const QString &path, QString &error);

} // namespace TabJson

} // namespace pelorin::cli
