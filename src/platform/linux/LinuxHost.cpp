/*
 * Puts its own workspace and file manager into HostServices on construction, and on destruction
 * puts back the pair it displaced.
 */
#include "platform/linux/LinuxHost.h"

#include "core/host/HostServices.h"

namespace pelorin {

LinuxHost::LinuxHost()
{
    const HostServices::Installed previous = HostServices::install(&workspace_, &fileManager_);
    previousWorkspace_ = previous.workspace;
    previousFileManager_ = previous.fileManager;
}

LinuxHost::~LinuxHost()
{
    HostServices::install(previousWorkspace_, previousFileManager_);
}

} // namespace pelorin
