#include "support/BridgedChromium.h"

#include "platform/linux/bridge/NativeHostManifest.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace pelorin::test {

BridgedChromium::BridgedChromium(QString hostExecutable, QString extensionFolder)
    : hostExecutable_(std::move(hostExecutable))
    , extensionFolder_(std::move(extensionFolder))
{
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment_.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
}

bool BridgedChromium::start(const QStringList &extraArguments, bool withExtension,
                            const QString &startURL)
{
    QStringList arguments = extraArguments;
    if (withExtension) {
        if (NativeHostManifest::install(chromium_.userDataDir(), hostExecutable_))
            return false;
        arguments << QStringLiteral("--load-extension=") + extensionFolder_;
    }
    return chromium_.start(arguments, {}, startURL);
}

bool BridgedChromium::waitForBridge(qsizetype connections)
{
    const QDeadlineTimer deadline(30'000);
    while (bridge().liveSockets().size() < connections) {
        if (deadline.hasExpired() || !chromium_.isRunning())
            return false;
        QThread::msleep(50);
    }
    return true;
}

QString BridgedChromium::firstSocket() const
{
    const QStringList sockets = bridge().liveSockets();
    return sockets.isEmpty() ? QString() : sockets.first();
}

} // namespace pelorin::test
