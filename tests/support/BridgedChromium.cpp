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
    if (withExtension)
        return startProfile(chromium_, extraArguments, startURL);
    return chromium_.start(extraArguments, {}, startURL);
}

bool BridgedChromium::startProfile(HeadlessChromium &profile, const QStringList &extraArguments,
                                   const QString &startURL)
{
    if (NativeHostManifest::install(profile.userDataDir(), hostExecutable_))
        return false;
    return profile.start(extraArguments +
                             QStringList{QStringLiteral("--load-extension=") + extensionFolder_},
                         {}, startURL);
}

bool BridgedChromium::waitForBridge(qsizetype connections)
{
    const QDeadlineTimer deadline(30'000);
    while (bridge().probe().answering.size() < connections) {
        if (deadline.hasExpired() || !chromium_.isRunning())
            return false;
        QThread::msleep(50);
    }
    return true;
}

QString BridgedChromium::firstSocket() const
{
    const QStringList sockets = bridge().probe().answering;
    return sockets.isEmpty() ? QString() : sockets.first();
}

} // namespace pelorin::test
