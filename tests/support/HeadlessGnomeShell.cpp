#include "support/HeadlessGnomeShell.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

namespace pelorin::test {

namespace {

constexpr auto waylandName = "wayland-gnome-shell";
constexpr auto mediaKeysProgram = "/usr/libexec/gsd-media-keys";
constexpr auto mediaKeysService = "org.gnome.SettingsDaemon.MediaKeys";
constexpr auto windowListPath = "/org/pelorin/test/ShellWindows";
constexpr int stopMilliseconds = 5'000;
constexpr int callMilliseconds = 1'000;

// The states of GNOME Shell's extension system (org.gnome.Shell.Extensions).
enum ExtensionState { enabled = 1, error = 3, outOfDate = 4 };

// A bus that lets every connection of its user talk to every other, and activates nothing.
QByteArray busConfiguration(const QString &socket)
{
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" +
           socket.toUtf8() +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator files(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(contents) == contents.size();
}

void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(stopMilliseconds)) {
        process.kill();
        process.waitForFinished(stopMilliseconds);
    }
}

} // namespace

bool HeadlessGnomeShell::isAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gnome-shell")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

bool HeadlessGnomeShell::hasMediaKeys()
{
    return QFile::exists(QLatin1String(mediaKeysProgram));
}

HeadlessGnomeShell::HeadlessGnomeShell(QMap<QString, QString> extensions)
    : extensions_(std::move(extensions))
    , connectionName_(QStringLiteral("pelorin-headless-gnome-shell-%1").arg(quintptr(this), 0, 16))
{
    extensions_.insert(QLatin1String(windowListUuid),
                       QStringLiteral(PELORIN_TEST_SHELL_WINDOW_LIST));
}

HeadlessGnomeShell::~HeadlessGnomeShell()
{
    stop();
}

QString HeadlessGnomeShell::runtimeDirectory() const
{
    return folder_.filePath(QStringLiteral("runtime"));
}

QString HeadlessGnomeShell::waylandDisplay() const
{
    return runtimeDirectory() + QLatin1Char('/') + QLatin1String(waylandName);
}

QDBusConnection HeadlessGnomeShell::sessionBus() const
{
    return QDBusConnection(connectionName_);
}

QProcessEnvironment HeadlessGnomeShell::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress_);
    return environment;
}

QProcessEnvironment HeadlessGnomeShell::shellEnvironment() const
{
    const QString home = folder_.filePath(QStringLiteral("home"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_ID",
                             "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory());
    environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                       folder_.filePath(QStringLiteral("data")) + QLatin1Char(':') +
                           environment.value(QStringLiteral("XDG_DATA_DIRS"),
                                             QStringLiteral("/usr/local/share:/usr/share")));
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress_);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBusAddress_);
    return environment;
}

QProcessEnvironment HeadlessGnomeShell::sessionEnvironment() const
{
    QProcessEnvironment environment = shellEnvironment();
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay());
    return environment;
}

QByteArray HeadlessGnomeShell::log() const
{
    QByteArray text;
    for (const char *name : {"gnome-shell.log", "gsd-media-keys.log"}) {
        QFile file(folder_.filePath(QLatin1String(name)));
        if (file.open(QIODevice::ReadOnly))
            text += "--- " + QByteArray(name) + ":\n" + file.readAll();
    }
    return text;
}

bool HeadlessGnomeShell::fail(const QString &error)
{
    error_ = error;
    stop();
    return false;
}

bool HeadlessGnomeShell::startBus(QProcess &bus, const QString &name, QString &address)
{
    const QString configuration = folder_.filePath(name + QStringLiteral(".conf"));
    if (!writeFile(configuration, busConfiguration(folder_.filePath(name))))
        return false;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--config-file=") + configuration, QStringLiteral("--nofork"),
               QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    // The address is printed once the bus accepts connections.
    QByteArray output;
    const QDeadlineTimer deadline(10'000);
    while (!output.contains('\n') && !deadline.hasExpired() &&
           bus.waitForReadyRead(int(deadline.remainingTime())))
        output += bus.readAllStandardOutput();
    address = QString::fromUtf8(output).trimmed();
    return !address.isEmpty();
}

// The settings the shell reads before it starts: our extensions enabled, user extensions
// allowed, and no welcome tour.
bool HeadlessGnomeShell::writeSession()
{
    if (!QDir().mkpath(runtimeDirectory()) ||
        !QFile::setPermissions(runtimeDirectory(), QFileDevice::ReadOwner |
                                                       QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner))
        return false;
    QStringList quoted;
    for (auto extension = extensions_.cbegin(); extension != extensions_.cend(); ++extension) {
        if (!copyFolder(
                extension.value(),
                folder_.filePath(QStringLiteral("data/gnome-shell/extensions/") + extension.key())))
            return false;
        quoted << QLatin1Char('\'') + extension.key() + QLatin1Char('\'');
    }
    const QByteArray settings = "[org/gnome/shell]\n"
                                "enabled-extensions=[" +
                                quoted.join(QLatin1Char(',')).toUtf8() +
                                "]\n"
                                "disable-user-extensions=false\n"
                                "welcome-dialog-last-shown-version='999'\n";
    return writeFile(folder_.filePath(QStringLiteral("home/.config/glib-2.0/settings/keyfile")),
                     settings);
}

bool HeadlessGnomeShell::start(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    if (!folder_.isValid())
        return fail(QStringLiteral("no temporary folder: ") + folder_.errorString());
    if (!writeSession())
        return fail(QStringLiteral("cannot write the session's files in ") + folder_.path());
    if (!startBus(sessionBusDaemon_, QStringLiteral("session-bus"), sessionBusAddress_) ||
        !startBus(systemBusDaemon_, QStringLiteral("system-bus"), systemBusAddress_))
        return fail(QStringLiteral("dbus-daemon did not start: ") +
                    QString::fromLocal8Bit(sessionBusDaemon_.readAllStandardError() +
                                           systemBusDaemon_.readAllStandardError()));

    shell_.setProcessEnvironment(shellEnvironment());
    shell_.setWorkingDirectory(folder_.filePath(QStringLiteral("home")));
    // Into a file: a pipe nobody reads would stop the shell once full.
    shell_.setStandardOutputFile(folder_.filePath(QStringLiteral("gnome-shell.log")));
    shell_.setProcessChannelMode(QProcess::MergedChannels);
    shell_.start(QStringLiteral("gnome-shell"),
                 {QStringLiteral("--headless"), QStringLiteral("--wayland"),
                  QStringLiteral("--no-x11"), QStringLiteral("--virtual-monitor"),
                  QStringLiteral("1280x800"),
                  QStringLiteral("--wayland-display=") + QLatin1String(waylandName)});
    if (!shell_.waitForStarted(10'000))
        return fail(QStringLiteral("gnome-shell did not start: ") + shell_.errorString());
    return waitUntilReady(int(deadline.remainingTime()));
}

bool HeadlessGnomeShell::waitUntilReady(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    QDBusConnection bus = QDBusConnection::connectToBus(sessionBusAddress_, connectionName_);
    if (!bus.isConnected())
        return fail(QStringLiteral("cannot connect to the shell's session bus: ") +
                    bus.lastError().message());
    QString waitingFor;
    while (!deadline.hasExpired()) {
        if (shell_.state() == QProcess::NotRunning)
            return fail(QStringLiteral("gnome-shell ended while starting:\n") +
                        QString::fromLocal8Bit(log()));
        waitingFor = QStringLiteral("the end of its startup animation");
        // Logged at the end of the startup animation, on which the shell shows its overview.
        bool ready = log().contains("GNOME Shell started at") && QFile::exists(waylandDisplay());
        for (const QString &uuid : extensions_.keys()) {
            if (!ready)
                break;
            waitingFor = QStringLiteral("the extension ") + uuid;
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("GetExtensionInfo"));
            call << uuid;
            const QDBusMessage reply = bus.call(call, QDBus::Block, callMilliseconds);
            if (reply.type() != QDBusMessage::ReplyMessage) {
                ready = false;
                break;
            }
            const auto info = qdbus_cast<QVariantMap>(reply.arguments().value(0));
            const int state = info.value(QStringLiteral("state")).toInt();
            if (state == error || state == outOfDate)
                return fail(QStringLiteral("gnome-shell could not enable %1: %2\n%3")
                                .arg(uuid, info.value(QStringLiteral("error")).toString(),
                                     QString::fromLocal8Bit(log())));
            ready = state == enabled;
        }
        if (ready)
            return hideOverview(bus, deadline);
        QThread::msleep(100);
    }
    return fail(QStringLiteral("gnome-shell did not start in time, waiting for %1:\n%2")
                    .arg(waitingFor, QString::fromLocal8Bit(log())));
}

// A window opened on the overview does not get the keyboard.
bool HeadlessGnomeShell::hideOverview(const QDBusConnection &bus, QDeadlineTimer deadline)
{
    const auto call = [&](const QString &method) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.freedesktop.DBus.Properties"), method);
        message << QStringLiteral("org.gnome.Shell") << QStringLiteral("OverviewActive");
        if (method == u"Set")
            message << QVariant::fromValue(QDBusVariant(false));
        return bus.call(message, QDBus::Block, callMilliseconds);
    };
    call(QStringLiteral("Set"));
    while (!deadline.hasExpired()) {
        const QDBusMessage shown = call(QStringLiteral("Get"));
        if (shown.type() == QDBusMessage::ReplyMessage &&
            !shown.arguments().value(0).value<QDBusVariant>().variant().toBool())
            return true;
        QThread::msleep(50);
    }
    return fail(QStringLiteral("gnome-shell kept its overview open"));
}

bool HeadlessGnomeShell::startMediaKeys(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    mediaKeys_.setProcessEnvironment(sessionEnvironment());
    mediaKeys_.setWorkingDirectory(folder_.filePath(QStringLiteral("home")));
    mediaKeys_.setStandardOutputFile(folder_.filePath(QStringLiteral("gsd-media-keys.log")));
    mediaKeys_.setProcessChannelMode(QProcess::MergedChannels);
    mediaKeys_.start(QLatin1String(mediaKeysProgram), {});
    if (!mediaKeys_.waitForStarted(int(deadline.remainingTime())))
        return fail(QStringLiteral("gsd-media-keys did not start: ") + mediaKeys_.errorString());
    QDBusConnectionInterface *names = sessionBus().interface();
    while (!deadline.hasExpired()) {
        if (mediaKeys_.state() == QProcess::NotRunning)
            return fail(QStringLiteral("gsd-media-keys ended while starting:\n") +
                        QString::fromLocal8Bit(log()));
        if (names && names->isServiceRegistered(QLatin1String(mediaKeysService)).value())
            return true;
        QThread::msleep(50);
    }
    return fail(QStringLiteral("gsd-media-keys did not serve in time:\n") +
                QString::fromLocal8Bit(log()));
}

std::optional<QList<ShellWindow>> HeadlessGnomeShell::windows() const
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(windowListService), QLatin1String(windowListPath),
        QLatin1String(windowListService), QStringLiteral("List"));
    const QDBusMessage reply = sessionBus().call(call, QDBus::Block, callMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    QList<ShellWindow> found;
    for (const QJsonValue &value :
         QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array()) {
        const QJsonObject window = value.toObject();
        found << ShellWindow{window.value(QStringLiteral("title")).toString(),
                             window.value(QStringLiteral("pid")).toInteger(),
                             window.value(QStringLiteral("focused")).toBool(),
                             window.value(QStringLiteral("sandboxedAppId")).toString(),
                             window.value(QStringLiteral("gtkApplicationId")).toString(),
                             window.value(QStringLiteral("wmClass")).toString()};
    }
    return found;
}

bool HeadlessGnomeShell::focus(const QString &title) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(windowListService), QLatin1String(windowListPath),
        QLatin1String(windowListService), QStringLiteral("Focus"));
    call << title;
    const QDBusMessage reply = sessionBus().call(call, QDBus::Block, callMilliseconds);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

void HeadlessGnomeShell::stop()
{
    endProcess(mediaKeys_);
    QDBusConnection::disconnectFromBus(connectionName_);
    endProcess(shell_);
    endProcess(sessionBusDaemon_);
    endProcess(systemBusDaemon_);
}

} // namespace pelorin::test
