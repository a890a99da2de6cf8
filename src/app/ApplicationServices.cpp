#include "app/ApplicationServices.h"

#include "platform/linux/desktop/Installation.h"

namespace pelorin {

ApplicationServices::ApplicationServices(Options options)
    : defaults_(PlatformDefaults::current())
    , platform_({LinuxUserDefaults::Access::readWrite,
                 options.folderChooser ? options.folderChooser : &dialogFolderChooser_})
    , browserConnections_(platform_.workspace(), platform_.fileManager().configDirectory(),
                          Installation::ofRunningProgram())
    , settings_(platform_.userDefaults(), platform_.loginItems())
    , hotkeyService_(x11_)
    , hotkey_(hotkeyService_)
    , windowActivation_(x11_)
    , instance_(options.instanceFolder.isEmpty() ? SingleInstance::defaultFolder()
                                                 : options.instanceFolder)
{
    // A browser's own focus request may be refused by a desktop that prevents focus stealing.
    platform_.tabSession().raiseWindowsWith(windowActivation_);
}

} // namespace pelorin
