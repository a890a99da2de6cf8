// A desktop's GlobalShortcuts portal backend, org.freedesktop.impl.portal.GlobalShortcuts, as
// the portal's documentation describes it, for the real portal frontend to drive in tests. It
// binds every shortcut it is asked for under the trigger "Press <preferred trigger>", lets a
// session bind once, and is steered over its own interface at /control
// (org.pelorin.test.ShortcutsBackend):
//   SetAnswer(s method, s answer)  how CreateSession, BindShortcuts or ListShortcuts answer from
//                                  now on: "accept", "cancel" (response 1, as when the user
//                                  declines), "fail" (response 2), "empty" (success, nothing
//                                  bound) or "silent" (no answer ever)
//   Press(s id) -> u               Activated and Deactivated for every session holding `id`
//   Sessions() -> as               the open sessions
//   Calls() -> as                  every call so far, one line each
// With --registry it stands in for a portal frontend that has the host application registry
// (xdg-desktop-portal 1.20), owning org.freedesktop.portal.Desktop and serving only Register.
#include "platform/linux/wayland/PortalShortcut.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QStringList>
#include <cstdio>
#include <map>
#include <set>

namespace {

using pelorin::PortalShortcut;

// Answers D-Bus calls through one virtual object: handleMessage dispatches by path, interface and
// member, and the three shortcut handlers record the call, consult the answer set for it and send
// the reply themselves. Sessions are keyed by object path: CreateSession adds one, BindShortcuts
// fills its shortcuts, ListShortcuts and Press read them, and Close removes it. A session can
// therefore bind only after its CreateSession was accepted. Calls on /control work on the same
// state, so a test can change answers between portal calls.
constexpr auto implInterface = "org.freedesktop.impl.portal.GlobalShortcuts";
constexpr auto portalPath = "/org/freedesktop/portal/desktop";
constexpr auto controlInterface = "org.pelorin.test.ShortcutsBackend";

// Created when CreateSession is accepted and dropped on Close. `bound` stays empty until a bind
// succeeds, and also after one answered "empty".
struct Session {
    QString appId;
    bool bindAttempted = false;
    QList<PortalShortcut> bound;
};

// A virtual object rather than an adaptor, because session and request handles are paths chosen by
// the caller: one handler has to receive calls on paths that were never registered one by one.
class Backend final : public QDBusVirtualObject {
public:
    explicit Backend(QDBusConnection bus)
        : bus_(std::move(bus))
    {
    }

    // Supplies no introspection data, so callers must already know the methods and their
    // signatures.
    QString introspect(const QString &) const override { return {}; }

    // Returns true once a call is dealt with, including one deliberately left without a reply;
    // false makes Qt answer with an error for an unknown call. The path is tested first, so
    // anything sent to /control is judged by member name alone.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QString interface = message.interface();
        const QString member = message.member();
        if (message.path() == QLatin1String("/control"))
            return handleControl(message);
        if (interface == QLatin1String("org.freedesktop.DBus.Properties"))
            return handleProperties(message);
        if (interface == QLatin1String("org.freedesktop.host.portal.Registry") &&
            member == QLatin1String("Register"))
            return handleRegister(message);
        if (interface == QLatin1String("org.freedesktop.impl.portal.Session") &&
            member == QLatin1String("Close")) {
            record(QStringLiteral("Close %1").arg(message.path()));
            // The path the call was sent to is the session handle, the same key CreateSession
            // stored. Closing an unknown session erases nothing and still gets a reply.
            sessions_.erase(message.path());
            bus_.send(message.createReply());
            return true;
        }
        if (interface == QLatin1String("org.freedesktop.impl.portal.Request") &&
            member == QLatin1String("Close")) {
            record(QStringLiteral("CloseRequest %1").arg(message.path()));
            // Closing a request that a "silent" answer left hanging ends it with response 2, sent
            // before the reply to Close itself. A request already answered is not in the map, so
            // only Close is answered.
            const auto pending = unanswered_.find(message.path());
            if (pending != unanswered_.end()) {
                bus_.send(pending->second.createReply({2u, QVariantMap()}));
                unanswered_.erase(pending);
            }
            bus_.send(message.createReply());
            return true;
        }
        if (interface != QLatin1String(implInterface))
            return false;
        if (member == QLatin1String("CreateSession"))
            return createSession(message);
        if (member == QLatin1String("BindShortcuts"))
            return bindShortcuts(message);
        if (member == QLatin1String("ListShortcuts"))
            return listShortcuts(message);
        return false;
    }

private:
    // Answers per the answer set for `method`; false when the answer is of the method's own.
    bool answeredAsSet(const QString &method, const QDBusMessage &message)
    {
        // A method with no answer set, or set to "accept" or "empty", matches neither test below
        // and falls through to the caller's own handling.
        const QString answer = answers_[method];
        if (answer == QLatin1String("silent")) {
            // Tells Qt that no reply follows when the handler returns. The message is kept under
            // its request handle, argument 0, because the reply can later be built only from it.
            message.setDelayedReply(true);
            unanswered_.emplace(message.arguments().value(0).value<QDBusObjectPath>().path(),
                                message);
            return true;
        }
        if (answer == QLatin1String("cancel") || answer == QLatin1String("fail")) {
            // The response code must be unsigned: the reply is a uint32 followed by a map of
            // results, and a plain int would change its D-Bus signature.
            bus_.send(
                message.createReply({answer == QLatin1String("cancel") ? 1u : 2u, QVariantMap()}));
            return true;
        }
        return false;
    }

    // Takes the session handle from argument 1, the application id from argument 2 and the options
    // from argument 3. Only the option keys are recorded, not their values, as in "CreateSession
    // /s app=a options=x,y".
    bool createSession(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        const QString session = arguments.value(1).value<QDBusObjectPath>().path();
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(3));
        QStringList keys = options.keys();
        keys.sort();
        record(QStringLiteral("CreateSession %1 app=%2 options=%3")
                   .arg(session, arguments.value(2).toString(), keys.join(u',')));
        if (answeredAsSet(QStringLiteral("CreateSession"), message))
            return true;
        // Reached only on success, so a cancelled or failed handle stays unknown and a later bind
        // on it gets response 2. Reusing a handle replaces its session, with nothing bound and a
        // fresh chance to bind.
        sessions_[session] = Session{arguments.value(2).toString(), false, {}};
        bus_.send(message.createReply({0u, QVariantMap()}));
        return true;
    }

    // Records ids with their wanted triggers, then binds them all or none. Asked for `talk` with
    // the trigger CTRL+F9, it records "talk=CTRL+F9" and binds `talk` with the description "Press
    // CTRL+F9".
    bool bindShortcuts(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        const QString session = arguments.value(1).value<QDBusObjectPath>().path();
        const QList<PortalShortcut> asked = pelorin::PortalShortcuts::fromValue(arguments.value(2));
        QStringList described;
        for (const PortalShortcut &shortcut : asked)
            described
                << shortcut.id + u'=' +
                       shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
        record(QStringLiteral("BindShortcuts %1 %2").arg(session, described.join(u',')));
        // Comes before bindAttempted is set, so a bind answered "cancel", "fail" or "silent" does
        // not use up the session's one attempt.
        if (answeredAsSet(QStringLiteral("BindShortcuts"), message))
            return true;
        const auto found = sessions_.find(session);
        // The portal lets a session bind its shortcuts once.
        if (found == sessions_.end() || found->second.bindAttempted) {
            bus_.send(message.createReply({2u, QVariantMap()}));
            return true;
        }
        // Set for the "empty" answer too: that bind succeeds with an empty list, and a second one
        // is refused with response 2.
        found->second.bindAttempted = true;
        if (answers_[QStringLiteral("BindShortcuts")] != QLatin1String("empty")) {
            for (const PortalShortcut &shortcut : asked) {
                const QString trigger =
                    shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
                // Only the description and the trigger text are kept; other properties sent by the
                // caller are dropped. Without a preferred trigger the trigger text is empty rather
                // than a bare "Press ".
                found->second.bound.append(PortalShortcut{
                    shortcut.id,
                    {{QStringLiteral("description"),
                      shortcut.properties.value(QStringLiteral("description"))},
                     {QStringLiteral("trigger_description"),
                      trigger.isEmpty() ? QString() : QStringLiteral("Press ") + trigger}}});
            }
        }
        bus_.send(message.createReply({0u, shortcutsResult(found->second.bound)}));
        return true;
    }

    // Response 0 with the bound shortcuts for an open session, possibly none; response 2 with an
    // empty list for an unknown one.
    bool listShortcuts(const QDBusMessage &message)
    {
        const QString session = message.arguments().value(1).value<QDBusObjectPath>().path();
        record(QStringLiteral("ListShortcuts %1").arg(session));
        if (answeredAsSet(QStringLiteral("ListShortcuts"), message))
            return true;
        const auto found = sessions_.find(session);
        bus_.send(
            message.createReply({found == sessions_.end() ? 2u : 0u,
                                 shortcutsResult(found == sessions_.end() ? QList<PortalShortcut>()
                                                                          : found->second.bound)}));
        return true;
    }

    static QVariantMap shortcutsResult(const QList<PortalShortcut> &shortcuts)
    {
        return {{QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}};
    }

    // Serves the interface's `version` property, as 1, through Get and GetAll. Get wraps the value
    // in a QDBusVariant because its reply is typed as a variant, whereas GetAll returns a map.
    bool handleProperties(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.value(0).toString() != QLatin1String(implInterface))
            return false;
        if (message.member() == QLatin1String("GetAll")) {
            bus_.send(message.createReply(QVariantMap{{QStringLiteral("version"), 1u}}));
            return true;
        }
        if (message.member() == QLatin1String("Get") &&
            arguments.value(1).toString() == QLatin1String("version")) {
            bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        return false;
    }

    bool handleRegister(const QDBusMessage &message)
    {
        record(QStringLiteral("Register %1 from %2")
                   .arg(message.arguments().value(0).toString(), message.service()));
        // Keyed by the caller's bus name, so each connection registers once and a repeat gets an
        // error. The attempt is recorded before this check, so refused ones show in the calls as
        // well.
        if (!registered_.insert(message.service()).second) {
            bus_.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                         QStringLiteral("already registered")));
            return true;
        }
        bus_.send(message.createReply());
        return true;
    }

    bool handleControl(const QDBusMessage &message)
    {
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        if (member == QLatin1String("SetAnswer")) {
            // Stays in force until set again. It does not release calls already left hanging by
            // "silent".
            answers_[arguments.value(0).toString()] = arguments.value(1).toString();
            bus_.send(message.createReply());
        } else if (member == QLatin1String("Press")) {
            bus_.send(message.createReply(press(arguments.value(0).toString())));
        } else if (member == QLatin1String("Sessions")) {
            QStringList open;
            for (const auto &[path, session] : sessions_)
                open << path;
            bus_.send(message.createReply(open));
        } else if (member == QLatin1String("Calls")) {
            bus_.send(message.createReply(calls_));
        } else {
            return false;
        }
        return true;
    }

    // Returns the number of sessions that hold `id`, not of signals: two such sessions give four
    // signals and the result 2. Both signals of a pair carry the same timestamp in milliseconds.
    uint press(const QString &id)
    {
        uint pressed = 0;
        const qulonglong now = qulonglong(QDateTime::currentMSecsSinceEpoch());
        for (const auto &[path, session] : sessions_) {
            if (!pelorin::PortalShortcuts::find(session.bound, id))
                continue;
            for (const char *name : {"Activated", "Deactivated"}) {
                QDBusMessage signal = QDBusMessage::createSignal(
                    QLatin1String(portalPath), QLatin1String(implInterface), QLatin1String(name));
                signal << QVariant::fromValue(QDBusObjectPath(path)) << id << now << QVariantMap();
                bus_.send(signal);
            }
            ++pressed;
        }
        record(QStringLiteral("Press %1").arg(id));
        return pressed;
    }

    // Keeps the line for Calls and echoes it to stderr, where it can be read in the test's output.
    void record(const QString &line)
    {
        calls_ << line;
        std::fprintf(stderr, "shortcuts backend: %s\n", qPrintable(line));
    }

    QDBusConnection bus_;
    // Ordered by path, so Sessions lists handles in path order, not in order of creation.
    std::map<QString, Session> sessions_;
    std::map<QString, QString> answers_;
    std::map<QString, QDBusMessage> unanswered_;
    std::set<QString> registered_;
    QStringList calls_;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // Needed before any message carrying a shortcut list is read or sent, since Qt must know how
    // to marshal the type.
    pelorin::PortalShortcuts::registerTypes();
    const bool registry = application.arguments().contains(QStringLiteral("--registry"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    Backend backend(bus);
    // SubPath also routes calls on paths below the portal's, such as session and request handles,
    // to the backend. The service name is claimed last, so both objects are in place before
    // callers can find them by that name.
    if (!bus.registerVirtualObject(QLatin1String(portalPath), &backend, QDBusConnection::SubPath) ||
        !bus.registerVirtualObject(QStringLiteral("/control"), &backend) ||
        !bus.registerService(
            registry ? QStringLiteral("org.freedesktop.portal.Desktop")
                     : QStringLiteral("org.freedesktop.impl.portal.desktop.pelorintest"))) {
        std::fprintf(stderr, "shortcuts backend: cannot serve on the session bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    return application.exec();
}
