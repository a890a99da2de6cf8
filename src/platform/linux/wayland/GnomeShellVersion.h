#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <optional>

namespace pelorin {

// GNOME Shell's version as the shell says it on the session bus (org.gnome.Shell's ShellVersion).
namespace GnomeShellVersion {

// The major version of a version text ("43.9", "48.beta"); nothing for anything else.
std::optional<int> majorOf(const QString &version);

// Asks, without waiting; `answer` runs once from the event loop, at the latest after
// `milliseconds`, with whether the shell is at least `minimumMajor` and, when not, why.
void checkAtLeast(QDBusConnection bus, int minimumMajor, int milliseconds,
                  std::function<void(bool atLeast, const QString &reason)> answer);

} // namespace GnomeShellVersion

} // namespace pelorin
