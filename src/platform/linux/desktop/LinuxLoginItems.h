#pragma once

#include "core/host/LoginItems.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace pelorin {

// Login items as a freedesktop autostart entry ($XDG_CONFIG_HOME/autostart/pelorin.desktop).
// Enabled means the entry exists and is not Hidden=true. Registration writes the entry
// atomically; unregistration removes it.
class LinuxLoginItems final : public LoginItems {
public:
    // The standard entry. It starts this copy of Pelorin when it is installed, else the installed
    // Pelorin when there is one (a build tree goes away with `make clean`), else this copy;
    // decided when the entry is written.
    LinuxLoginItems();
    LinuxLoginItems(QString entryPath, QString executable);

    static QString defaultEntryPath();
    // Nothing when the path cannot be written into an Exec line (control characters).
    static std::optional<QByteArray> entryContents(const QString &executable);

    LoginItemStatus status() const override;
    bool registerApplication() override;
    bool unregisterApplication() override;

private:
    QString entryPath_;
    QString executable_; // empty: the standard choice above
};

} // namespace pelorin
