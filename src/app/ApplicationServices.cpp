#include "app/ApplicationServices.h"

#include "platform/linux/desktop/DesktopSession.h"
#include "platform/linux/desktop/Installation.h"
#include "platform/linux/wayland/WaylandDisplayServer.h"
#include "platform/linux/x11/X11DisplayServer.h"

#include <QGuiApplication>

namespace pelorin {

namespace {

// The display server the toolkit talks to decides, not the one the session would prefer.
std::unique_ptr<DisplayServer> displayServerOfThisProcess()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const DesktopSession session = DesktopSession::of(QGuiApplication::platformName(), environment);
    if (session.displayServer == DesktopSession::DisplayServer::wayland)
        return std::make_unique<WaylandDisplayServer>(session, environment,
                                                      QCoreApplication::applicationFilePath());
    // Also without a display (tests, offscreen): its connection then does nothing.
    return std::make_unique<X11DisplayServer>();
}

} // namespace

ApplicationServices::ApplicationServices(Options options)
    : defaults_(PlatformDefaults::current())
    , platform_({LinuxUserDefaults::Access::readWrite,
                 options.folderChooser ? options.folderChooser : &dialogFolderChooser_})
    , browserConnections_(platform_.workspace(), platform_.fileManager().configDirectory(),
                          Installation::ofRunningProgram())
    , settings_(platform_.userDefaults(), platform_.loginItems())
    , displayServer_(options.displayServer ? std::move(options.displayServer)
                                           : displayServerOfThisProcess())
    , hotkey_(displayServer_->hotkeyService())
    , instance_(options.instanceFolder.isEmpty() ? SingleInstance::defaultFolder()
                                                 : options.instanceFolder)
{
    // A browser's own focus request may be refused by a desktop that prevents focus stealing.
    platform_.tabSession().raiseWindowsWith(displayServer_->browserWindowRaise());
}

} // namespace pelorin
