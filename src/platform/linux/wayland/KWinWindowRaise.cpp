#include "platform/linux/wayland/KWinWindowRaise.h"

#include "core/Log.h"

#include <QJsonArray>

namespace pelorin {

namespace {

// The same rule as findActivatedWindow, in KWin's scripting language (KWin 5.27: clientList,
// pid, caption, desktopFileName, resourceClass, activeClient). Without an application id,
// `wanted[2]` is null and the process decides.
constexpr char scriptTemplate[] = R"((function () {
    var wanted = %1;
    var processID = wanted[0];
    var title = wanted[1];
    var appID = wanted[2] === null ? null : wanted[2].toLowerCase();
    function isApp(name) {
        name = String(name || "").toLowerCase();
        if (name.slice(-8) === ".desktop")
            name = name.slice(0, -8);
        return name === appID;
    }
    function isOfBrowser(client) {
        if (appID !== null)
            return isApp(client.desktopFileName) || isApp(client.resourceClass);
        return client.pid === processID;
    }
    var clients = workspace.clientList();
    var ofBrowser = [];
    var best = null;
    var tied = false;
    for (var i = 0; i < clients.length; ++i) {
        var client = clients[i];
        if (!isOfBrowser(client))
            continue;
        ofBrowser.push(client);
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
    var chosen = best !== null ? (tied ? null : best) : (ofBrowser.length === 1 ? ofBrowser[0] : null);
    if (chosen !== null)
        workspace.activeClient = chosen;
})();
)";

} // namespace

KWinWindowRaise::KWinWindowRaise(QDBusConnection bus, QString runtimeFolder)
    : scripts_(std::move(bus), std::move(runtimeFolder))
{
}

QByteArray KWinWindowRaise::scriptFor(const ActivatedWindow &window)
{
    return KWinScripts::withValues(
        scriptTemplate,
        QJsonArray{window.appID ? QJsonValue() : QJsonValue(window.processID.value_or(0)),
                   window.title, window.appID ? QJsonValue(*window.appID) : QJsonValue()});
}

bool KWinWindowRaise::raise(const ActivatedWindow &window)
{
    if (!window.processID && !window.appID)
        return false;
    LOG_DEBUG(Log::panel(), QStringLiteral("KWin: asking for the window of %1 titled %2")
                                .arg(describeBrowser(window), window.title));
    return scripts_.run(scriptFor(window), finished_);
}

} // namespace pelorin
