#pragma once

#include <QString>
#include <optional>

namespace pelorin {

// How a folder-chooser panel is set up.
struct FolderChooserRequest {
    QString message;
    QString prompt; // the confirm button's label
    bool canChooseFiles = false;
    bool canChooseDirectories = true;
    bool allowsMultipleSelection = false;
    QString directory; // where the panel starts
    bool canCreateDirectories = false;
    bool showsHiddenFiles = true;
};

// A modal panel in which the user picks one folder. Main thread only.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;

    // The chosen folder, or nothing when the user cancelled.
    virtual std::optional<QString> chooseFolder(const FolderChooserRequest &request) = 0;
};

} // namespace pelorin
