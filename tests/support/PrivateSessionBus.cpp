#include "support/PrivateSessionBus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

namespace pelorin::test {

namespace {

// A session bus's configuration without the machine's folders of activatable services; %1 is
// where the test's own are, if any.
constexpr char configurationWithoutActivation[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  %1
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

bool PrivateSessionBus::isAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

bool PrivateSessionBus::start()
{
    QString configuration = QStringLiteral("--session");
    if (activation_ == Activation::none) {
        configFolder_ = std::make_unique<QTemporaryDir>();
        QFile file(configFolder_->filePath(QStringLiteral("session.conf")));
        if (!configFolder_->isValid() || !file.open(QIODevice::WriteOnly) ||
            file.write(QString::fromLatin1(configurationWithoutActivation)
                           .arg(serviceFolder_.isEmpty()
                                    ? QString()
                                    : QStringLiteral("<servicedir>%1</servicedir>")
                                          .arg(serviceFolder_.toHtmlEscaped()))
                           .toUtf8()) < 0) {
            error_ = QStringLiteral("cannot write the bus's configuration");
            return false;
        }
        configuration = QStringLiteral("--config-file=") + file.fileName();
    }
    // The daemon prints its address once it listens.
    process_.start(QStringLiteral("dbus-daemon"),
                   {configuration, QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                    QStringLiteral("--print-address=1")});
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("dbus-daemon did not start: ") + process_.errorString();
        return false;
    }
    QByteArray output;
    const QDeadlineTimer deadline(10000);
    while (!output.contains('\n') && !deadline.hasExpired() &&
           process_.state() == QProcess::Running) {
        if (process_.waitForReadyRead(int(deadline.remainingTime())))
            output += process_.readAllStandardOutput();
    }
    address_ = QString::fromUtf8(output).trimmed();
    if (address_.isEmpty()) {
        error_ = QStringLiteral("dbus-daemon gave no address: ") +
                 QString::fromLocal8Bit(process_.readAllStandardError());
        stop();
        return false;
    }
    return true;
}

void PrivateSessionBus::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

} // namespace pelorin::test
