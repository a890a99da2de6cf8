#pragma once

#include "core/host/PrivateCopyFolder.h"

#include <QMutex>
#include <atomic>

namespace pelorin {

// The folder is `<prefix>-<pid>-XXXXXX` in the temporary folder ($TMPDIR or /tmp), 0700. Making
// it removes the folders of that name whose process has gone (killed before it could remove
// its own): only real folders of this user's, never through a link. Copies are read in chunks,
// so that cancel() takes effect within one; runs of zeros become holes, as databases grown in
// large steps end in empty space.
class LinuxPrivateCopyFolder final : public PrivateCopyFolder {
public:
    // `prefix`: letters, digits and dashes, naming what the copies are for.
    explicit LinuxPrivateCopyFolder(QString prefix);
    ~LinuxPrivateCopyFolder() override;
    LinuxPrivateCopyFolder(const LinuxPrivateCopyFolder &) = delete;
    LinuxPrivateCopyFolder &operator=(const LinuxPrivateCopyFolder &) = delete;

    std::optional<QString> path() override;
    Copy copy(const QString &source, const QString &destination, qint64 longest) override;
    void cancel() override;

private:
    const QString prefix_;
    std::atomic<bool> cancelled_{false};
    QMutex lock_;
    bool made_ = false;
    QString path_;
};

} // namespace pelorin
