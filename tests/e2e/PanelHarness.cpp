// The search panel behind the real X11 hotkey, for the end-to-end test: Ctrl+Alt+Space toggles
// the panel, which lists the running browsers' tabs. Prints "ready" once the hotkey is grabbed.
#include "core/Log.h"
#include "core/browsers/BrowserPresence.h"
#include "core/browsers/FaviconService.h"
#include "core/hotkey/GlobalHotkey.h"
#include "core/hotkey/HotkeyCombo.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/X11HotkeyService.h"
#include "platform/linux/X11WindowActivation.h"
#include "ui/SearchPanel.h"
#include "ui/SearchPanelController.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    using namespace pelorin;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Log::enableAll();

    LinuxServices services({});
    X11HotkeyService hotkeys;
    X11WindowActivation windows;
    SearchPanelController controller({
        services.aggregator(),
        services.userDefaults(),
        windows,
        [&services](BrowserKind browser) { return services.providers().make(browser); },
        [&services](const Tab &tab) { return services.faviconService().favicon(tab); },
        [&services](BrowserKind browser) {
            return TabIcons::applicationIcon(BrowserPresence::icon(browser, services.workspace()));
        },
    });
    GlobalHotkey hotkey(hotkeys);
    const HotkeyCombo combo{49, CarbonModifier::control | CarbonModifier::option};
    if (!hotkey.registerCombo(combo, [&controller] {
            if (controller.panel().isVisible())
                controller.hide();
            else
                controller.show();
        })) {
        std::fprintf(stderr, "the hotkey was refused\n");
        return 1;
    }
    controller.startRefresh();
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}
