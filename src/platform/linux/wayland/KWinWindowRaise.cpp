#include "platform/linux/wayland/KWinWindowRaise.h"

#include "core/Log.h"

#include <QJsonArray>

namespace pelorin {

namespace {

// The same rule as findActivatedWindow, in KWin's scripting language (KWin 5.27: clientList,
// pid, caption, activeClient).
constexpr char scriptTemplate[] = R"((function () {
    var wanted = %1;
    var processID = wanted[0];
    var title = wanted[1];
    var clients = workspace.clientList();
    var ofProcess = [];
    var best = null;
    var tied = false;
    for (var i = 0; i < clients.length; ++i) {
        var client = clients[i];
        if (client.pid !== processID)
            continue;
        ofProcess.push(client);
        var caption = String(client.caption);
        if (title.length === 0 || caption.indexOf(title) !== 0)
            continue;
        if (best === null || caption.length < String(best.caption).length) {
            best = client;
            tied = false;
        } else if (caption.length === String(best.caption).length) {
            tied = true;
        }
    }
    var chosen = best !== null ? (tied ? null : best) : (ofProcess.length === 1 ? ofProcess[0] : null);
    if (chosen !== null)
        workspace.activeClient = chosen;
})();
)";

} // namespace

KWinWindowRaise::KWinWindowRaise(QDBusConnection bus, QString runtimeFolder)
    : scripts_(std::move(bus), std::move(runtimeFolder))
{
}

QByteArray KWinWindowRaise::scriptFor(qint64 processID, const QString &title)
{
    return KWinScripts::withValues(scriptTemplate, QJsonArray{processID, title});
}

bool KWinWindowRaise::raise(const ActivatedWindow &window)
{
    if (!window.processID)
        return false;
    LOG_DEBUG(Log::panel(), QStringLiteral("KWin: asking for the window of process %1 titled %2")
                                .arg(*window.processID)
                                .arg(window.title));
    return scripts_.run(scriptFor(*window.processID, window.title), finished_);
}

} // namespace pelorin
