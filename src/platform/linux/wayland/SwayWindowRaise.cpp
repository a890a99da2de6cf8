#include "platform/linux/wayland/SwayWindowRaise.h"

#include "core/Log.h"
#include "platform/linux/wayland/SwayIpc.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace pelorin {

namespace {

constexpr int requestMilliseconds = 1000;

// A Wayland view's app id, else an X11 view's class (sway gives the one or the other).
QStringList programNamesOf(const QJsonObject &view)
{
    QStringList names;
    for (const QString &name : {view.value(QLatin1String("app_id")).toString(),
                                view.value(QLatin1String("window_properties"))
                                    .toObject()
                                    .value(QLatin1String("class"))
                                    .toString()}) {
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

void collectViews(const QJsonObject &node, std::vector<CompositorWindow> &views)
{
    // Containers that hold a program's surface carry its process; the others hold containers.
    const qint64 pid = node.value(QLatin1String("pid")).toInteger(0);
    const qint64 id = node.value(QLatin1String("id")).toInteger(0);
    if (pid > 0 && id > 0)
        views.push_back(
            {quint64(id), pid, node.value(QLatin1String("name")).toString(), programNamesOf(node)});
    for (const QLatin1String children : {QLatin1String("nodes"), QLatin1String("floating_nodes")}) {
        const QJsonArray nodes = node.value(children).toArray();
        for (const QJsonValue &child : nodes)
            collectViews(child.toObject(), views);
    }
}

} // namespace

SwayWindowRaise::SwayWindowRaise(QString socketPath)
    : socketPath_(std::move(socketPath))
{
}

bool SwayWindowRaise::raise(const ActivatedWindow &window)
{
    if ((!window.processID && !window.appID) || socketPath_.isEmpty())
        return false;
    worker_.post([path = socketPath_, window, finished = finished_] {
        const CompositorRaiseResult result =
            raiseNow(path, window, QDeadlineTimer(requestMilliseconds));
        if (finished)
            finished(result);
    });
    return true;
}

std::vector<CompositorWindow> SwayWindowRaise::viewsOf(const QJsonObject &tree)
{
    std::vector<CompositorWindow> views;
    collectViews(tree, views);
    return views;
}

CompositorRaiseResult SwayWindowRaise::raiseNow(const QString &socketPath,
                                                const ActivatedWindow &window,
                                                QDeadlineTimer deadline)
{
    std::variant<SwayIpc, CompositorRaiseResult> connected =
        SwayIpc::connectTo(socketPath, deadline);
    if (auto *failure = std::get_if<CompositorRaiseResult>(&connected)) {
        LOG_DEBUG(Log::panel(), QStringLiteral("sway: cannot ask at %1: %2")
                                    .arg(socketPath, compositorRaiseResultName(*failure)));
        return *failure;
    }
    SwayIpc &sway = std::get<SwayIpc>(connected);

    std::variant<QByteArray, CompositorRaiseResult> tree =
        sway.request(SwayIpc::Type::getTree, {}, deadline);
    if (auto *failure = std::get_if<CompositorRaiseResult>(&tree)) {
        LOG_DEBUG(
            Log::panel(),
            QStringLiteral("sway: no window tree: %1").arg(compositorRaiseResultName(*failure)));
        return *failure;
    }
    const QJsonDocument document = QJsonDocument::fromJson(std::get<QByteArray>(tree));
    if (!document.isObject()) {
        LOG_DEBUG(Log::panel(), QStringLiteral("sway: the window tree is not JSON"));
        return CompositorRaiseResult::failed;
    }
    const std::optional<CompositorWindow> found =
        findActivatedWindow(viewsOf(document.object()), window);
    if (!found) {
        LOG_DEBUG(Log::panel(), QStringLiteral("sway: no single window of %1 titled %2")
                                    .arg(describeBrowser(window), window.title));
        return CompositorRaiseResult::noWindow;
    }

    const QByteArray command = "[con_id=" + QByteArray::number(found->id) + "] focus";
    std::variant<QByteArray, CompositorRaiseResult> reply =
        sway.request(SwayIpc::Type::runCommand, command, deadline);
    if (auto *failure = std::get_if<CompositorRaiseResult>(&reply)) {
        LOG_DEBUG(Log::panel(),
                  QStringLiteral("sway: no answer to %1: %2")
                      .arg(QString::fromLatin1(command), compositorRaiseResultName(*failure)));
        return *failure;
    }
    if (!SwayIpc::commandSucceeded(std::get<QByteArray>(reply))) {
        LOG_DEBUG(Log::panel(), QStringLiteral("sway: refused %1: %2")
                                    .arg(QString::fromLatin1(command),
                                         QString::fromUtf8(std::get<QByteArray>(reply).left(200))));
        return CompositorRaiseResult::failed;
    }
    LOG_DEBUG(Log::panel(), QStringLiteral("sway: focused window %1 of %2")
                                .arg(found->id)
                                .arg(describeBrowser(window)));
    return CompositorRaiseResult::raised;
}

} // namespace pelorin
