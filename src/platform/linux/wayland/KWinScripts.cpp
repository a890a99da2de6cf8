#include "platform/linux/wayland/KWinScripts.h"

#include "core/Log.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryFile>
#include <memory>

namespace pelorin {

namespace {

constexpr int callMilliseconds = 1000;
constexpr QLatin1String service("org.kde.KWin");
constexpr QLatin1String scriptingPath("/Scripting");
constexpr QLatin1String scriptingInterface("org.kde.kwin.Scripting");
constexpr QLatin1String scriptInterface("org.kde.kwin.Script");

CompositorRaiseResult resultOf(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
        return CompositorRaiseResult::noSocket;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return CompositorRaiseResult::timedOut;
    default:
        return CompositorRaiseResult::failed;
    }
}

} // namespace

// One script's way through KWin: load, run, unload. The script file goes with the request.
class KWinScripts::Request final : public QObject {
public:
    Request(KWinScripts &owner, std::unique_ptr<QTemporaryFile> script, Finished finished)
        : QObject(&owner.requests_)
        , owner_(owner)
        , script_(std::move(script))
        , pluginName_(QFileInfo(script_->fileName()).completeBaseName())
        , finished_(std::move(finished))
    {
    }

    void start()
    {
        call(scriptingPath, scriptingInterface, QStringLiteral("loadScript"),
             {script_->fileName(), pluginName_}, [this](const QDBusMessage &reply) {
                 bool numbered = false;
                 const int id = reply.arguments().value(0).toInt(&numbered);
                 if (reply.type() == QDBusMessage::ErrorMessage || !numbered || id < 0) {
                     LOG_DEBUG(Log::panel(), QStringLiteral("KWin: did not load the script: %1")
                                                 .arg(reply.errorMessage()));
                     finish(reply.type() == QDBusMessage::ErrorMessage
                                ? resultOf(QDBusError(reply))
                                : CompositorRaiseResult::failed);
                     return;
                 }
                 run(id);
             });
    }

private:
    void run(int id)
    {
        // KWin 5 has each loaded script at "/<id>", KWin 6 at "/Scripting/Script<id>"; Plasma 5.27
        // is the one asked first.
        call(QStringLiteral("/%1").arg(id), scriptInterface, QStringLiteral("run"), {},
             [this, id](const QDBusMessage &reply) {
                 const QDBusError error(reply);
                 if (error.type() == QDBusError::UnknownObject ||
                     error.type() == QDBusError::UnknownMethod ||
                     error.type() == QDBusError::UnknownInterface) {
                     call(QStringLiteral("/Scripting/Script%1").arg(id), scriptInterface,
                          QStringLiteral("run"), {},
                          [this](const QDBusMessage &reply) { ran(reply); });
                     return;
                 }
                 ran(reply);
             });
    }

    void ran(const QDBusMessage &reply)
    {
        const CompositorRaiseResult result = reply.type() == QDBusMessage::ErrorMessage
                                                 ? resultOf(QDBusError(reply))
                                                 : CompositorRaiseResult::raised;
        if (result != CompositorRaiseResult::raised)
            LOG_DEBUG(Log::panel(),
                      QStringLiteral("KWin: did not run the script: %1").arg(reply.errorMessage()));
        // KWin answers once the script has run: it may go.
        call(scriptingPath, scriptingInterface, QStringLiteral("unloadScript"), {pluginName_},
             [this, result](const QDBusMessage &) { finish(result); });
    }

    void call(const QString &path, const QString &interface, const QString &method,
              const QVariantList &arguments, std::function<void(const QDBusMessage &)> next)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        auto *watcher =
            new QDBusPendingCallWatcher(owner_.bus_.asyncCall(message, callMilliseconds), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                         [watcher, next = std::move(next)] {
                             watcher->deleteLater();
                             next(watcher->reply());
                         });
    }

    void finish(CompositorRaiseResult result)
    {
        LOG_DEBUG(Log::panel(), QStringLiteral("KWin: script %1: %2")
                                    .arg(pluginName_, compositorRaiseResultName(result)));
        if (finished_)
            finished_(result);
        deleteLater();
    }

    KWinScripts &owner_;
    std::unique_ptr<QTemporaryFile> script_;
    QString pluginName_;
    Finished finished_;
};

KWinScripts::KWinScripts(QDBusConnection bus, QString runtimeFolder)
    : bus_(std::move(bus))
    , runtimeFolder_(std::move(runtimeFolder))
{
}

KWinScripts::~KWinScripts() = default;

QByteArray KWinScripts::withValues(QByteArrayView scriptTemplate, const QJsonArray &values)
{
    QByteArray literal = QJsonDocument(values).toJson(QJsonDocument::Compact);
    // JSON lets these two line separators stand in a string, older JavaScript does not.
    literal.replace("\xe2\x80\xa8", "\\u2028").replace("\xe2\x80\xa9", "\\u2029");
    const qsizetype slot = scriptTemplate.indexOf("%1");
    return scriptTemplate.first(slot).toByteArray() + literal +
           scriptTemplate.sliced(slot + 2).toByteArray();
}

bool KWinScripts::run(const QByteArray &source, Finished finished)
{
    if (!runtimeFolder_.startsWith(u'/') || !bus_.isConnected())
        return false;
    // Created 0600, removed with the request.
    auto script = std::make_unique<QTemporaryFile>(runtimeFolder_ +
                                                   QStringLiteral("/pelorin-kwin-XXXXXX.js"));
    if (!script->open() || script->write(source) != source.size() || !script->flush()) {
        LOG_DEBUG(Log::panel(), QStringLiteral("KWin: cannot write a script in %1: %2")
                                    .arg(runtimeFolder_, script->errorString()));
        return false;
    }
    script->close();
    (new Request(*this, std::move(script), std::move(finished)))->start();
    return true;
}

} // namespace pelorin
