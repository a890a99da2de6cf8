#pragma once

#include "core/host/WindowActivation.h"
#include "platform/linux/wayland/KWinScripts.h"

namespace pelorin {

// The panel under KWin. KWin gives a newly mapped window the keyboard by itself; what a Wayland
// client cannot ask for, a KWin script sets each time the panel is mapped: on every virtual
// desktop, above other windows, out of the task bar, the pager and the window switcher.
class KWinPanelWindow final : public WindowActivation {
public:
    // `panelTitle` names the panel among this process's windows.
    KWinPanelWindow(QDBusConnection bus, QString runtimeFolder, QString panelTitle);

    void keepOnAllDesktops(quintptr window) override;
    bool activate(quintptr, bool = false) override { return true; }
    bool isCompositing() override { return true; }

    // The script that sets the panel's rules, for the window of `processID` titled `title`.
    static QByteArray scriptFor(qint64 processID, const QString &title);

private:
    KWinScripts scripts_;
    QString panelTitle_;
};

} // namespace pelorin
