#pragma once

#include "core/host/FileManager.h"

#include <QString>
#include <QStringList>

namespace pelorin {

// The profile folders of a browser's data folder that hold a regular file named `fileName`
// (a database of that profile), in listing order. A folder or special file of that name does
// not count.
QStringList profileFoldersHolding(const FileManager &files, const QString &dataFolder,
                                  const QString &fileName);

} // namespace pelorin
