#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>

namespace pelorin {

// One call to a desktop portal method that answers through a Request object: the method returns
// the request's path at once, the answer comes later as the request's Response signal. The signal
// is subscribed on the path the portal will choose, predicted from the handle token, before the
// call goes out, so an answer sent right away is not lost. One deadline covers the call and the
// answer. Main thread only; `finished` is called at most once, always from the event loop, and
// the request deletes itself once finished or cancelled.
class PortalRequest final : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        enum class Kind {
            answered,   // the Response signal came: see response and results
            callFailed, // the method call itself failed: see error
            timedOut,   // no answer before the deadline
        };
        Kind kind = Kind::answered;
        // The portal's response code: 0 success, 1 the user cancelled, 2 ended another way.
        uint response = 2;
        QVariantMap results;
        QString errorName;
        QString error;
    };
    using Finished = std::function<void(const Outcome &)>;

    static constexpr auto requestInterface = "org.freedesktop.portal.Request";

    // `portal` is the unique bus name of the portal's service: only its signals count.
    PortalRequest(QDBusConnection bus, QString portal, QObject *parent = nullptr);
    ~PortalRequest() override;

    // Sends `call`, a method call to the portal whose last argument is `options`; "handle_token"
    // is added to them.
    void start(QDBusMessage call, QVariantMap options, const QString &token, int milliseconds,
               Finished finished);
    // Asks the portal to drop the request, so that a dialog it shows goes away; `finished` is not
    // called any more.
    void cancel();

    // The path a Request object for `token` gets on `bus`, as the portal documents it.
    static QString predictedPath(const QDBusConnection &bus, const QString &token);

private slots:
    void handleResponse(const QDBusMessage &message);

private:
    void subscribe(const QString &path);
    void unsubscribe();
    void finish(const Outcome &outcome);

    QDBusConnection bus_;
    QString portal_;
    QString path_;
    QTimer deadline_;
    Finished finished_;
    bool subscribed_ = false;
};

} // namespace pelorin
