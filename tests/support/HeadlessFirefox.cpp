#include "support/HeadlessFirefox.h"

#include "platform/linux/bridge/NativeHostManifest.h"
#include "support/CtlProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

namespace pelorin::test {

namespace {

// Unsigned extensions are allowed and those in the profile's folder start enabled without a
// prompt (all three are needed); the rest keeps a first start quiet and off the network.
constexpr const char *preferences = R"(user_pref("xpinstall.signatures.required", false);
user_pref("extensions.autoDisableScopes", 0);
user_pref("extensions.enabledScopes", 15);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.policy.firstRunURL", "");
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("app.update.disabledForTesting", true);
user_pref("extensions.update.enabled", false);
)";

} // namespace

bool HeadlessFirefox::isAvailable()
{
    return QFileInfo(QString::fromLatin1(executable)).isExecutable();
}

HeadlessFirefox::HeadlessFirefox(QString hostExecutable, QString extensionPackage)
    : hostExecutable_(std::move(hostExecutable))
    , extensionPackage_(std::move(extensionPackage))
    , profile_(home_.filePath(QStringLiteral(".mozilla/firefox/pelorin.test")))
{
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment_.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(QProcess::nullDevice());
}

HeadlessFirefox::~HeadlessFirefox()
{
    stop();
}

bool HeadlessFirefox::prepareProfile()
{
    const QString extensions = QDir(profile_).filePath(QStringLiteral("extensions"));
    const QString installed =
        QDir(extensions)
            .filePath(NativeHostManifest::firefoxExtensionID() + QStringLiteral(".xpi"));
    if (!QDir().mkpath(extensions) || !QFile::copy(extensionPackage_, installed)) {
        error_ = QStringLiteral("cannot install %1 into the profile").arg(extensionPackage_);
        return false;
    }
    QFile prefs(QDir(profile_).filePath(QStringLiteral("user.js")));
    if (!prefs.open(QIODevice::WriteOnly) || prefs.write(preferences) < 0) {
        error_ = QStringLiteral("cannot write %1").arg(prefs.fileName());
        return false;
    }
    const QString mozilla = QDir(home_.path()).filePath(QStringLiteral(".mozilla"));
    if (const auto problem =
            NativeHostManifest::install(mozilla, hostExecutable_, BrowserKind::firefox)) {
        error_ = *problem;
        return false;
    }
    return true;
}

bool HeadlessFirefox::start(const QStringList &urls)
{
    if (!prepareProfile())
        return false;
    // The home is Firefox's alone: the test's own stays as it is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
    process_.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("--profile"), profile_, QStringLiteral("--no-remote")};
    if (headless_)
        arguments.prepend(QStringLiteral("--headless"));
    process_.start(QString::fromLatin1(executable), arguments + urls);
    if (!process_.waitForStarted(10'000)) {
        error_ = QStringLiteral("firefox did not start: ") + process_.errorString();
        return false;
    }
    return true;
}

bool HeadlessFirefox::waitForBridge()
{
    const QDeadlineTimer deadline(60'000);
    while (bridge().probe().answering.isEmpty()) {
        if (deadline.hasExpired() || !isRunning())
            return false;
        QThread::msleep(100);
    }
    return true;
}

void HeadlessFirefox::stop()
{
    stopProcess(process_);
}

QString HeadlessFirefox::firstSocket() const
{
    const QStringList sockets = bridge().probe().answering;
    return sockets.isEmpty() ? QString() : sockets.first();
}

} // namespace pelorin::test
