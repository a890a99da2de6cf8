#pragma once

#include <QString>
#include <QStringList>

namespace pelorin {

// The freedesktop base directories, read from the environment on every call so that tests can
// point them at a temporary folder.
namespace XdgPaths {

QString home();
// $XDG_CONFIG_HOME, or ~/.config when unset or not absolute.
QString configHome();
// $XDG_DATA_HOME then $XDG_DATA_DIRS (with the XDG base-directory defaults).
QStringList dataDirs();

} // namespace XdgPaths

} // namespace pelorin
