#pragma once

#include "core/host/FolderChooser.h"

namespace pelorin {

// The desktop's folder dialog, modal, as the folder chooser the data access asks.
class DialogFolderChooser final : public FolderChooser {
public:
    std::optional<QString> chooseFolder(const FolderChooserRequest &request) override;
};

} // namespace pelorin
