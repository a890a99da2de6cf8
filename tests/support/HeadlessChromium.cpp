#include "support/HeadlessChromium.h"

#include "support/CtlProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace pelorin::test {

bool HeadlessChromium::isAvailable()
{
    return QFileInfo(QString::fromLatin1(executable)).isExecutable();
}

QStringList HeadlessChromium::standardArguments(bool headless)
{
    QStringList arguments{QStringLiteral("--no-sandbox"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--no-default-browser-check"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync"),
                          QStringLiteral("--remote-debugging-port=0")};
    if (headless)
        arguments.prepend(QStringLiteral("--headless=new"));
    return arguments;
}

HeadlessChromium::HeadlessChromium()
    : userDataDir_(ownDataDir_.path())
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
}

HeadlessChromium::~HeadlessChromium()
{
    stop();
}

bool HeadlessChromium::start(const QStringList &extraArguments, const QString &userDataDir,
                             const QString &startURL)
{
    userDataDir_ = userDataDir.isEmpty() ? ownDataDir_.path() : userDataDir;
    const QString portFile = QDir(userDataDir_).filePath(QStringLiteral("DevToolsActivePort"));
    QFile::remove(portFile);

    QStringList arguments = standardArguments(headless_);
    arguments << QStringLiteral("--user-data-dir=") + userDataDir_;
    arguments << extraArguments << startURL;
    process_.start(QString::fromLatin1(executable), arguments);
    if (!process_.waitForStarted(10'000)) {
        error_ = QStringLiteral("chromium did not start: ") + process_.errorString();
        return false;
    }

    const QDeadlineTimer deadline(60'000);
    while (!deadline.hasExpired()) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray firstLine = file.readLine().trimmed();
            bool ok = false;
            devToolsPort_ = firstLine.toInt(&ok);
            devToolsBrowserPath_ = QString::fromUtf8(file.readLine().trimmed());
            if (ok && devToolsPort_ > 0)
                return true;
        }
        if (process_.state() == QProcess::NotRunning) {
            error_ = QStringLiteral("chromium exited during start-up");
            return false;
        }
        QThread::msleep(50);
    }
    error_ = QStringLiteral("chromium did not open its DevTools port within 60 s");
    stop();
    return false;
}

void HeadlessChromium::stop()
{
    stopProcess(process_);
}

} // namespace pelorin::test
