#include "platform/linux/wayland/KWinPanelWindow.h"

#include "platform/linux/wayland/WaylandInputArea.h"

#include <algorithm>

#include <QGuiApplication>
#include <QWindow>

namespace pelorin {

namespace {

// KWin 5.27's scripting: clientList, pid, caption and the window rules' properties.
constexpr char scriptTemplate[] = R"((function () {
    var wanted = %1;
    var clients = workspace.clientList();
    for (var i = 0; i < clients.length; ++i) {
        var client = clients[i];
        if (client.pid !== wanted[0] || String(client.caption) !== wanted[1])
            continue;
        client.onAllDesktops = true;
        client.keepAbove = true;
        client.skipTaskbar = true;
        client.skipPager = true;
        client.skipSwitcher = true;
    }
})();
)";

} // namespace

KWinPanelWindow::KWinPanelWindow(QDBusConnection bus, QString runtimeFolder, QString panelTitle)
    : scripts_(std::move(bus), std::move(runtimeFolder))
    , panelTitle_(std::move(panelTitle))
{
}

QByteArray KWinPanelWindow::scriptFor(qint64 processID, const QString &title)
{
    return KWinScripts::withValues(scriptTemplate, QJsonArray{processID, title});
}

KWinPanelWindow::~KWinPanelWindow()
{
    QObject::disconnect(untilFocused_);
}

void KWinPanelWindow::keepOnAllDesktops(quintptr window)
{
    QObject::disconnect(untilFocused_);
    const QWindowList windows = QGuiApplication::topLevelWindows();
    const auto found = std::find_if(windows.begin(), windows.end(), [window](QWindow *shown) {
        return shown->handle() != nullptr && shown->winId() == WId(window);
    });
    if (found == windows.end())
        return;
    QWindow *panel = *found;
    if (QGuiApplication::focusWindow() == panel) {
        applyRules();
        return;
    }
    untilFocused_ = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, panel,
                                     [this, panel](QWindow *focused) {
                                         if (focused != panel)
                                             return;
                                         QObject::disconnect(untilFocused_);
                                         applyRules();
                                     });
}

void KWinPanelWindow::setInputArea(quintptr window, const QRect &area, qreal)
{
    setWaylandInputArea(window, area);
}

void KWinPanelWindow::applyRules()
{
    scripts_.run(scriptFor(QCoreApplication::applicationPid(), panelTitle_));
}

} // namespace pelorin
