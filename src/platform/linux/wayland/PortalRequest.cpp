/*
 * Carries one portal call from sending to a single outcome, which may come from the Response
 * signal, a failed method call or the deadline. The handler in `finished_` doubles as the state:
 * while it is set the request is open, and whichever path ends the request empties it, so later
 * events find nothing to do. `path_` follows the signal subscription, since unsubscribing and
 * Close both need the path in use. Objects must live on the heap, because finishing and cancelling
 * both schedule their deletion.
 */
#include "platform/linux/wayland/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <utility>

namespace pelorin {

PortalRequest::PortalRequest(QDBusConnection bus, QString portal, QObject *parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , portal_(std::move(portal))
{
    deadline_.setSingleShot(true);
    // The handler is taken out first because cancel() clears it. cancel() only schedules the
    // deletion, so the object still exists while the handler runs.
    connect(&deadline_, &QTimer::timeout, this, [this] {
        Outcome outcome;
        outcome.kind = Outcome::Kind::timedOut;
        // Nobody waits for it any more: a dialog still open would only confuse the user.
        Finished finished = std::exchange(finished_, nullptr);
        cancel();
        if (finished)
            finished(outcome);
    });
}

PortalRequest::~PortalRequest()
{
    unsubscribe();
}

// With the bus name ":1.42" and the token "t1" the result is
// "/org/freedesktop/portal/desktop/request/1_42/t1".
QString PortalRequest::predictedPath(const QDBusConnection &bus, const QString &token)
{
    // ":1.42" becomes "1_42".
    QString sender = bus.baseService();
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void PortalRequest::start(QDBusMessage call, QVariantMap options, const QString &token,
                          int milliseconds, Finished finished)
{
    finished_ = std::move(finished);
    // This must be the token the path is predicted from; it replaces a "handle_token" the caller
    // may have put in.
    options.insert(QStringLiteral("handle_token"), token);
    QVariantList arguments = call.arguments();
    arguments.append(options);
    call.setArguments(arguments);

    subscribe(predictedPath(bus_, token));
    // Without the subscription the answer could not arrive, so the call is not sent. The failure
    // is queued to keep the handler out of the caller's start().
    if (!subscribed_) {
        Outcome outcome;
        outcome.kind = Outcome::Kind::callFailed;
        outcome.error = QStringLiteral("cannot listen for the portal's answer");
        QMetaObject::invokeMethod(
            this, [this, outcome] { finish(outcome); }, Qt::QueuedConnection);
        return;
    }
    deadline_.start(milliseconds);
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, milliseconds), this);
    // The method's reply only settles which path to listen on; success here does not finish the
    // request. If the Response came first or the request was cancelled, `finished_` is already
    // empty and the reply is ignored.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> handle = *watcher;
        if (!finished_)
            return;
        if (handle.isError()) {
            Outcome outcome;
            outcome.kind = Outcome::Kind::callFailed;
            outcome.errorName = handle.error().name();
            outcome.error = handle.error().message();
            finish(outcome);
            return;
        }
        // Portals older than the handle token's introduction chose a path of their own.
        if (handle.value().path() != path_) {
            unsubscribe();
            subscribe(handle.value().path());
        }
    });
}

void PortalRequest::cancel()
{
    // Deletion comes later, so a reply or signal may still arrive; the empty handler makes both do
    // nothing.
    finished_ = nullptr;
    deadline_.stop();
    if (!path_.isEmpty()) {
        // No answer is awaited: the request may already be gone.
        bus_.send(QDBusMessage::createMethodCall(portal_, path_, QLatin1String(requestInterface),
                                                 QStringLiteral("Close")));
    }
    unsubscribe();
    deleteLater();
}

void PortalRequest::subscribe(const QString &path)
{
    path_ = path;
    // The unique name as the sender: signals of any other connection are not ours to believe.
    subscribed_ =
        bus_.connect(portal_, path_, QLatin1String(requestInterface), QStringLiteral("Response"),
                     this, SLOT(handleResponse(QDBusMessage)));
}

void PortalRequest::unsubscribe()
{
    if (!subscribed_)
        return;
    bus_.disconnect(portal_, path_, QLatin1String(requestInterface), QStringLiteral("Response"),
                    this, SLOT(handleResponse(QDBusMessage)));
    subscribed_ = false;
}

void PortalRequest::handleResponse(const QDBusMessage &message)
{
    if (!finished_ || message.service() != portal_ || message.path() != path_)
        return;
    const QVariantList arguments = message.arguments();
    Outcome outcome;
    // An answer of another shape still ends the request: it keeps the default response code 2 and
    // empty results, so it cannot pass for success.
    if (arguments.size() == 2 && message.signature() == QLatin1String("ua{sv}")) {
        outcome.response = arguments.at(0).toUInt();
        outcome.results = qdbus_cast<QVariantMap>(arguments.at(1));
    }
    finish(outcome);
}

void PortalRequest::finish(const Outcome &outcome)
{
    // The timer and subscription are stopped before the handler runs, and the handler is moved to
    // a local first, so a nested call cannot run it twice.
    deadline_.stop();
    unsubscribe();
    deleteLater();
    if (Finished finished = std::exchange(finished_, nullptr))
        finished(outcome);
}

} // namespace pelorin
