#include "platform/linux/wayland/KWinPanelWindow.h"

#include <QCoreApplication>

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
    const QByteArrayView script(scriptTemplate);
    const qsizetype slot = script.indexOf("%1");
    return script.first(slot).toByteArray() + KWinScripts::literal(QJsonArray{processID, title}) +
           script.sliced(slot + 2).toByteArray();
}

void KWinPanelWindow::keepOnAllDesktops(quintptr)
{
    scripts_.run(scriptFor(QCoreApplication::applicationPid(), panelTitle_));
}

} // namespace pelorin
