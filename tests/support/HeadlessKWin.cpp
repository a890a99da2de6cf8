#include "support/HeadlessKWin.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace pelorin::test {

namespace {

constexpr int startMilliseconds = 20000;
constexpr int callMilliseconds = 5000;
constexpr QLatin1String kwinService("org.kde.KWin");

QString kwinBinary()
{
    return QStandardPaths::findExecutable(QStringLiteral("kwin_wayland"));
}

QDBusMessage scriptingCall(const QString &path, const QString &interface, const QString &method,
                           const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kwinService, path, interface, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

bool HeadlessKWin::isAvailable()
{
    return !kwinBinary().isEmpty() && PrivateSessionBus::isAvailable();
}

bool HeadlessKWin::start()
{
    folder_ = std::make_unique<QTemporaryDir>();
    const QDir folder(folder_->path());
    // The copy keeps the name: KWin finds its own files by it.
    const QString binary = folder.filePath(QStringLiteral("bin/kwin_wayland"));
    if (!folder_->isValid() || !folder.mkpath(QStringLiteral("bin")) ||
        !folder.mkpath(QStringLiteral("home/.config")) || !folder.mkpath(QStringLiteral("run")) ||
        !QFile::copy(kwinBinary(), binary) ||
        !QFile::setPermissions(binary, QFile::ReadOwner | QFile::ExeOwner) ||
        ::chmod(QFile::encodeName(runtimeDir()).constData(), 0700) != 0) {
        error_ = QStringLiteral("cannot prepare KWin's folders in ") + folder_->path();
        return false;
    }
    QFile locker(folder.filePath(QStringLiteral("home/.config/kscreenlockerrc")));
    if (!locker.open(QIODevice::WriteOnly) || locker.write("[Daemon]\nAutolock=false\n") < 0) {
        error_ = QStringLiteral("cannot write KWin's configuration");
        return false;
    }
    locker.close();
    // KWin's X11 support expects the folder of X sockets, shared by every user.
    if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix")) &&
        (::mkdir("/tmp/.X11-unix", 01777) != 0 || ::chmod("/tmp/.X11-unix", 01777) != 0)) {
        error_ = QStringLiteral("cannot make /tmp/.X11-unix");
        return false;
    }
    if (!bus_.start()) {
        error_ = bus_.errorString();
        return false;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       folder.filePath(QStringLiteral("home/.config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    // Offers the fake-input interface, the keyboard of end-to-end tests.
    environment.insert(QStringLiteral("KWIN_WAYLAND_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
    for (const char *inherited : {"WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM", "SWAYSOCK"})
        environment.remove(QString::fromLatin1(inherited));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(binary, {QStringLiteral("--virtual"), QStringLiteral("--socket"),
                            waylandDisplay(), QStringLiteral("--width"), QStringLiteral("1280"),
                            QStringLiteral("--height"), QStringLiteral("800")});
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("KWin did not start: ") + process_.errorString();
        return false;
    }

    connectionName_ = QStringLiteral("headless-kwin-%1").arg(quintptr(this));
    const QDBusConnection connection = bus();
    const QDeadlineTimer deadline(startMilliseconds);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        if (connection.isConnected() &&
            connection.interface()->isServiceRegistered(kwinService).value() &&
            QFileInfo::exists(QDir(runtimeDir()).filePath(waylandDisplay())))
            return true;
        if (process_.waitForReadyRead(50))
            output_ += process_.readAll();
    }
    output_ += process_.readAll();
    error_ = QStringLiteral("KWin did not come up: ") + QString::fromLocal8Bit(output_.right(4000));
    stop();
    return false;
}

void HeadlessKWin::stop()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
    connectionName_.clear();
    bus_.stop();
}

QDBusConnection HeadlessKWin::bus() const
{
    return QDBusConnection::connectToBus(bus_.address(), connectionName_);
}

QProcessEnvironment HeadlessKWin::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

std::optional<QString> HeadlessKWin::evaluate(const QString &expression)
{
    // A marker of this script alone finds its line in KWin's output.
    const QString marker = QStringLiteral("headless-kwin-%1:").arg(++scripts_);
    const QString path = QDir(folder_->path()).filePath(QStringLiteral("%1.js").arg(scripts_));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly) ||
        script.write(QStringLiteral("print(\"%1\" + JSON.stringify(%2));\n")
                         .arg(marker, expression)
                         .toUtf8()) < 0)
        return std::nullopt;
    script.close();

    const QDBusConnection connection = bus();
    const QString plugin = QStringLiteral("headless-kwin-%1").arg(scripts_);
    const QDBusMessage loaded = connection.call(
        scriptingCall(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                      QStringLiteral("loadScript"), {path, plugin}),
        QDBus::Block, callMilliseconds);
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toInt() < 0)
        return std::nullopt;
    // KWin 5.27 has a loaded script at "/<id>".
    const QDBusMessage ran = connection.call(
        scriptingCall(QStringLiteral("/%1").arg(loaded.arguments().value(0).toInt()),
                      QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {}),
        QDBus::Block, callMilliseconds);
    connection.call(scriptingCall(QStringLiteral("/Scripting"),
                                  QStringLiteral("org.kde.kwin.Scripting"),
                                  QStringLiteral("unloadScript"), {plugin}),
                    QDBus::Block, callMilliseconds);
    QFile::remove(path);
    if (ran.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;

    const QByteArray wanted = marker.toUtf8();
    const QDeadlineTimer deadline(callMilliseconds);
    for (;;) {
        output_ += process_.readAll();
        const qsizetype at = output_.indexOf(wanted);
        const qsizetype end = at < 0 ? -1 : output_.indexOf('\n', at);
        if (end >= 0) {
            const QByteArray value = output_.mid(at + wanted.size(), end - at - wanted.size());
            output_.remove(0, end + 1);
            return QString::fromUtf8(value);
        }
        if (deadline.hasExpired() || process_.state() != QProcess::Running)
            return std::nullopt;
        process_.waitForReadyRead(50);
    }
}

} // namespace pelorin::test
