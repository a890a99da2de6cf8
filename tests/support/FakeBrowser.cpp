#include "support/FakeBrowser.h"

#include "platform/linux/bridge/BridgeLocation.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <csignal>

namespace pelorin::test {

FakeBrowser::FakeBrowser(const QString &hostExecutable, const QString &browserRawValue,
                         std::function<void()> inChild)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (inChild)
        process_.setChildProcessModifier(std::move(inChild));
    process_.start(hostExecutable, {QStringLiteral("--browser"), browserRawValue});
    process_.waitForStarted();
    socketPath_ = BridgeLocation::socketPath(browserRawValue, process_.processId());
}

FakeBrowser::~FakeBrowser()
{
    if (process_.state() != QProcess::NotRunning) {
        pause(false);
        process_.kill();
        process_.waitForFinished();
    }
}

bool FakeBrowser::waitForSocket()
{
    const QDeadlineTimer deadline(10'000);
    while (!QFileInfo::exists(socketPath_)) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(5);
    }
    return true;
}

std::optional<QJsonObject> FakeBrowser::nextRequest(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (queued_.empty()) {
        if (!process_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))) &&
            deadline.hasExpired())
            return std::nullopt;
        for (QJsonObject &frame : reader_.feed(process_.readAllStandardOutput()))
            queued_.push_back(std::move(frame));
        if (process_.state() == QProcess::NotRunning && queued_.empty())
            return std::nullopt;
    }
    QJsonObject first = queued_.front();
    queued_.erase(queued_.begin());
    return first;
}

void FakeBrowser::send(const QJsonObject &message)
{
    sendRaw(*BridgeFrame::encode(message, BridgeFrame::maximumAnswer));
}

void FakeBrowser::sendRaw(const QByteArray &bytes)
{
    process_.write(bytes);
    while (process_.bytesToWrite() > 0 && process_.waitForBytesWritten(10'000)) {
    }
}

void FakeBrowser::pause(bool paused)
{
    if (process_.processId() > 0)
        ::kill(pid_t(process_.processId()), paused ? SIGSTOP : SIGCONT);
}

int FakeBrowser::closeAndWait()
{
    process_.closeWriteChannel();
    process_.waitForFinished(10'000);
    return process_.exitCode();
}

} // namespace pelorin::test
