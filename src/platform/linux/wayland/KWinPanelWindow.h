#pragma once

#include "core/host/WindowActivation.h"
#include "platform/linux/wayland/KWinScripts.h"

#include <QMetaObject>

namespace pelorin {

// The panel under KWin. KWin gives a newly mapped window the keyboard by itself; what a Wayland
// client cannot ask for, a KWin script sets each time the panel is shown: on every virtual
// desktop, above other windows, out of the task bar, the pager and the window switcher. KWin
// lists a window only once it is mapped, which it surely is once it has the keyboard: the
// script runs then.
class KWinPanelWindow final : public WindowActivation {
public:
    // `panelTitle` names the panel among this process's windows.
    KWinPanelWindow(QDBusConnection bus, QString runtimeFolder, QString panelTitle);
    ~KWinPanelWindow() override;
    KWinPanelWindow(const KWinPanelWindow &) = delete;
    KWinPanelWindow &operator=(const KWinPanelWindow &) = delete;

    void keepOnAllDesktops(quintptr window) override;
    bool activate(quintptr, bool = false) override { return true; }
    bool isCompositing() override { return true; }
    void setInputArea(quintptr window, const QRect &area, qreal devicePixelRatio) override;
    bool mayDropRequests() const override { return false; }

    // The script that sets the panel's rules, for the window of `processID` titled `title`.
    static QByteArray scriptFor(qint64 processID, const QString &title);

private:
    void applyRules();

    KWinScripts scripts_;
    QString panelTitle_;
    QMetaObject::Connection untilFocused_;
};

} // namespace pelorin
