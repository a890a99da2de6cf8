#pragma once

#include "core/host/FolderChooser.h"

namespace pelorin {

// The desktop's folder dialog, modal, as the folder chooser the data access asks.
class DialogFolderChooser final : public FolderChooser {
public:
    std::optional<QString> chooseFolder(const FolderChooserRequest &request) override;

    // Where the dialog opens for a requested folder: the folder itself, else the nearest folder
    // above it that exists (a browser never started has no data folder yet, but the folder that
    // would hold it usually exists), else the home folder. A dialog given a missing folder would
    // open in the process's working folder.
    static QString startFolder(const QString &requested);
};

} // namespace pelorin
