#include "support/HeadlessSway.h"

#include "platform/linux/wayland/SwayIpc.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>
#include <variant>

namespace pelorin::test {

namespace {

constexpr int startMilliseconds = 15000;
constexpr int requestMilliseconds = 2000;

std::optional<qint64> focusedIn(const QJsonObject &node)
{
    if (node.value(QLatin1String("focused")).toBool())
        return node.value(QLatin1String("id")).toInteger();
    for (const QLatin1String children : {QLatin1String("nodes"), QLatin1String("floating_nodes")}) {
        for (const QJsonValue &child : node.value(children).toArray()) {
            if (const std::optional<qint64> found = focusedIn(child.toObject()))
                return found;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> ask(const QString &socket, SwayIpc::Type type, const QByteArray &payload)
{
    const QDeadlineTimer deadline(requestMilliseconds);
    std::variant<SwayIpc, CompositorRaiseResult> sway = SwayIpc::connectTo(socket, deadline);
    if (!std::holds_alternative<SwayIpc>(sway))
        return std::nullopt;
    std::variant<QByteArray, CompositorRaiseResult> reply =
        std::get<SwayIpc>(sway).request(type, payload, deadline);
    if (!std::holds_alternative<QByteArray>(reply))
        return std::nullopt;
    return std::get<QByteArray>(reply);
}

} // namespace

bool HeadlessSway::isAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty();
}

bool HeadlessSway::start(const QByteArray &configuration)
{
    if (::getuid() == 0) {
        error_ = QStringLiteral("sway does not run as root");
        return false;
    }
    runtime_ = std::make_unique<QTemporaryDir>();
    const QString config = runtime_->filePath(QStringLiteral("config"));
    QFile file(config);
    if (!runtime_->isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write("output HEADLESS-1 resolution 1280x800\nxwayland disable\n" + configuration) <
            0) {
        error_ = QStringLiteral("cannot write sway's configuration");
        return false;
    }
    file.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_->path());
    for (const char *inherited : {"WAYLAND_DISPLAY", "SWAYSOCK", "DISPLAY", "I3SOCK"})
        environment.remove(QString::fromLatin1(inherited));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("sway"), {QStringLiteral("-c"), config});
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("sway did not start: ") + process_.errorString();
        return false;
    }

    // sway names its IPC socket after its user and process; the Wayland socket is the first free
    // "wayland-N".
    const QDir runtime(runtime_->path());
    const QString ipcName =
        QStringLiteral("sway-ipc.%1.%2.sock").arg(::getuid()).arg(process_.processId());
    const QDeadlineTimer deadline(startMilliseconds);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        QStringList sockets;
        for (const QString &name : runtime.entryList({QStringLiteral("wayland-*")}, QDir::System)) {
            if (!name.endsWith(QStringLiteral(".lock")))
                sockets << name;
        }
        if (!sockets.isEmpty() && runtime.exists(ipcName) &&
            ask(runtime.filePath(ipcName), SwayIpc::Type::getTree, {})) {
            waylandDisplay_ = sockets.first();
            socketPath_ = runtime.filePath(ipcName);
            return true;
        }
        process_.waitForFinished(50);
    }
    error_ = QStringLiteral("sway did not come up: ") + QString::fromLocal8Bit(process_.readAll());
    stop();
    return false;
}

void HeadlessSway::stop()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    waylandDisplay_.clear();
    socketPath_.clear();
}

QProcessEnvironment HeadlessSway::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay_);
    environment.insert(QStringLiteral("SWAYSOCK"), socketPath_);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

QJsonObject HeadlessSway::tree() const
{
    const std::optional<QByteArray> reply = ask(socketPath_, SwayIpc::Type::getTree, {});
    return reply ? QJsonDocument::fromJson(*reply).object() : QJsonObject();
}

bool HeadlessSway::command(const QByteArray &command) const
{
    const std::optional<QByteArray> reply = ask(socketPath_, SwayIpc::Type::runCommand, command);
    if (!reply)
        return false;
    const QJsonArray results = QJsonDocument::fromJson(*reply).array();
    return !results.isEmpty() &&
           results.first().toObject().value(QLatin1String("success")).toBool();
}

std::optional<qint64> HeadlessSway::focusedId() const
{
    return focusedIn(tree());
}

} // namespace pelorin::test
