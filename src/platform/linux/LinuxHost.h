#pragma once

#include "platform/linux/LinuxFileManager.h"
#include "platform/linux/LinuxWorkspace.h"

namespace pelorin {

// Installs the Linux workspace and file manager as the process's host services for its lifetime.
class LinuxHost {
public:
    LinuxHost();
    ~LinuxHost();
    LinuxHost(const LinuxHost &) = delete;
    LinuxHost &operator=(const LinuxHost &) = delete;

    LinuxWorkspace &workspace() { return workspace_; }
    LinuxFileManager &fileManager() { return fileManager_; }

private:
    LinuxWorkspace workspace_;
    LinuxFileManager fileManager_;
    Workspace *previousWorkspace_ = nullptr;
    FileManager *previousFileManager_ = nullptr;
};

} // namespace pelorin
