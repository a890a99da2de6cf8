#include "core/host/HostServices.h"

#include <QtGlobal>
#include <atomic>

namespace pelorin {

namespace {
std::atomic<Workspace *> currentWorkspace{nullptr};
std::atomic<FileManager *> currentFileManager{nullptr};
} // namespace

Workspace &HostServices::workspace()
{
    Workspace *workspace = currentWorkspace.load(std::memory_order_acquire);
    if (!workspace)
        qFatal("HostServices: no workspace installed");
    return *workspace;
}

FileManager &HostServices::fileManager()
{
    FileManager *fileManager = currentFileManager.load(std::memory_order_acquire);
    if (!fileManager)
        qFatal("HostServices: no file manager installed");
    return *fileManager;
}

HostServices::Installed HostServices::install(Workspace *workspace, FileManager *fileManager)
{
    return {currentWorkspace.exchange(workspace, std::memory_order_acq_rel),
            currentFileManager.exchange(fileManager, std::memory_order_acq_rel)};
}

} // namespace pelorin
