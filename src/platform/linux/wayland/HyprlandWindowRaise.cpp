#include "platform/linux/wayland/HyprlandWindowRaise.h"

#include "core/Log.h"
#include "platform/linux/wayland/CompositorSocket.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace pelorin {

namespace {

constexpr int requestMilliseconds = 1000;
// A list of clients is a few hundred bytes a window.
constexpr qsizetype longestReply = 16 * 1024 * 1024;

// An address as Hyprland writes it: "0x" and hexadecimal digits.
std::optional<quint64> addressOf(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^0x[0-9a-fA-F]{1,16}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const quint64 address = text.sliced(2).toULongLong(&ok, 16);
    return ok && address != 0 ? std::optional<quint64>(address) : std::nullopt;
}

const QString &existingSocket(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (QFileInfo::exists(path))
            return path;
    }
    return paths.first();
}

// Sends one request on a connection of its own and reads the answer to its end.
std::variant<QByteArray, CompositorRaiseResult> ask(const QString &path, const QByteArray &request,
                                                    QDeadlineTimer deadline)
{
    std::variant<UnixSocket, CompositorRaiseResult> connected =
        CompositorSocket::connect(path, deadline);
    if (auto *failure = std::get_if<CompositorRaiseResult>(&connected))
        return *failure;
    const UnixSocket &socket = std::get<UnixSocket>(connected);
    if (!socket.sendAll(request, deadline))
        return deadline.hasExpired() ? CompositorRaiseResult::timedOut
                                     : CompositorRaiseResult::failed;
    QByteArray reply;
    for (;;) {
        switch (CompositorSocket::readSome(socket, reply, deadline)) {
        case CompositorSocket::Read::data:
            if (reply.size() > longestReply)
                return CompositorRaiseResult::failed;
            continue;
        case CompositorSocket::Read::closed:
            return reply;
        case CompositorSocket::Read::timedOut:
            return CompositorRaiseResult::timedOut;
        case CompositorSocket::Read::failed:
            return CompositorRaiseResult::failed;
        }
    }
}

} // namespace

HyprlandWindowRaise::HyprlandWindowRaise(QStringList socketPaths)
    : socketPaths_(std::move(socketPaths))
{
}

QStringList HyprlandWindowRaise::socketPathsFor(const QProcessEnvironment &environment)
{
    // The signature names a folder: nothing in it may lead elsewhere.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]+$"));
    const QString signature = environment.value(QStringLiteral("HYPRLAND_INSTANCE_SIGNATURE"));
    if (!form.match(signature).hasMatch())
        return {};
    QStringList paths;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (runtime.startsWith(u'/'))
        paths << runtime + QStringLiteral("/hypr/") + signature + QStringLiteral("/.socket.sock");
    paths << QStringLiteral("/tmp/hypr/") + signature + QStringLiteral("/.socket.sock");
    return paths;
}

bool HyprlandWindowRaise::raise(const ActivatedWindow &window)
{
    if ((!window.processID && !window.appID) || socketPaths_.isEmpty())
        return false;
    worker_.post([paths = socketPaths_, window, finished = finished_] {
        const CompositorRaiseResult result =
            raiseNow(paths, window, QDeadlineTimer(requestMilliseconds));
        if (finished)
            finished(result);
    });
    return true;
}

std::optional<std::vector<CompositorWindow>> HyprlandWindowRaise::windowsOf(const QByteArray &reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (!document.isArray())
        return std::nullopt;
    std::vector<CompositorWindow> windows;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject client = value.toObject();
        if (!client.value(QLatin1String("mapped")).toBool(true))
            continue;
        const std::optional<quint64> address =
            addressOf(client.value(QLatin1String("address")).toString());
        const qint64 pid = client.value(QLatin1String("pid")).toInteger(0);
        const QString programClass = client.value(QLatin1String("class")).toString();
        if (address && pid > 0)
            windows.push_back({*address, pid, client.value(QLatin1String("title")).toString(),
                               programClass.isEmpty() ? QStringList() : QStringList{programClass}});
    }
    return windows;
}

CompositorRaiseResult HyprlandWindowRaise::raiseNow(const QStringList &socketPaths,
                                                    const ActivatedWindow &window,
                                                    QDeadlineTimer deadline)
{
    if (socketPaths.isEmpty())
        return CompositorRaiseResult::noSocket;
    const QString &path = existingSocket(socketPaths);
    std::variant<QByteArray, CompositorRaiseResult> clients = ask(path, "j/clients", deadline);
    if (auto *failure = std::get_if<CompositorRaiseResult>(&clients)) {
        LOG_DEBUG(Log::panel(), QStringLiteral("Hyprland: no window list at %1: %2")
                                    .arg(path, compositorRaiseResultName(*failure)));
        return *failure;
    }
    const std::optional<std::vector<CompositorWindow>> windows =
        windowsOf(std::get<QByteArray>(clients));
    if (!windows) {
        LOG_DEBUG(Log::panel(), QStringLiteral("Hyprland: the window list is not JSON"));
        return CompositorRaiseResult::failed;
    }
    const std::optional<CompositorWindow> found = findActivatedWindow(*windows, window);
    if (!found) {
        LOG_DEBUG(Log::panel(), QStringLiteral("Hyprland: no single window of %1 titled %2")
                                    .arg(describeBrowser(window), window.title));
        return CompositorRaiseResult::noWindow;
    }

    const QByteArray command =
        "dispatch focuswindow address:0x" + QByteArray::number(found->id, 16);
    std::variant<QByteArray, CompositorRaiseResult> reply = ask(path, command, deadline);
    if (auto *failure = std::get_if<CompositorRaiseResult>(&reply)) {
        LOG_DEBUG(Log::panel(),
                  QStringLiteral("Hyprland: no answer to %1: %2")
                      .arg(QString::fromLatin1(command), compositorRaiseResultName(*failure)));
        return *failure;
    }
    if (std::get<QByteArray>(reply).trimmed() != "ok") {
        LOG_DEBUG(Log::panel(), QStringLiteral("Hyprland: refused %1: %2")
                                    .arg(QString::fromLatin1(command),
                                         QString::fromUtf8(std::get<QByteArray>(reply).left(200))));
        return CompositorRaiseResult::failed;
    }
    LOG_DEBUG(Log::panel(), QStringLiteral("Hyprland: focused window 0x%1 of %2")
                                .arg(found->id, 0, 16)
                                .arg(describeBrowser(window)));
    return CompositorRaiseResult::raised;
}

} // namespace pelorin
