/*
 * Binds global hotkeys through the desktop portal, one portal session for each registration. A
 * registration starts out waiting; advance lets it go on once a probe, shared by all, has found
 * the portal and no session is still closing. It then creates a session, binds the shortcut if
 * that did not already do so, lists the session's shortcuts if the answer was unclear, and
 * finishes live or ended. Answers come asynchronously, so their callbacks look the registration up
 * again and check its step. When the portal leaves the bus, the registrations that had not ended
 * go back to waiting.
 */
#include "platform/linux/wayland/PortalHotkeyService.h"

#include "core/Log.h"
#include "core/hotkey/HotkeyCombo.h"
#include "platform/linux/desktop/ShortcutNotation.h"
#include "platform/linux/wayland/PortalErrors.h"
#include "platform/linux/wayland/PortalRegistry.h"
#include "platform/linux/wayland/PortalRequest.h"
#include "platform/linux/wayland/PortalShortcut.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <vector>

namespace pelorin {

namespace {

// Version 1 already has CreateSession, BindShortcuts, ListShortcuts and Activated.
constexpr uint firstVersion = 1;
constexpr auto sessionInterface = "org.freedesktop.portal.Session";
// Goes to the portal as the shortcut's description, the text by which a desktop can present it to
// the user.
constexpr auto shortcutDescription = "Show Pelorin";

// Three significant digits, without trailing zeros: 2500 gives "2.5 s", 120000 gives "120 s".
QString seconds(int milliseconds)
{
    return QStringLiteral("%1 s").arg(milliseconds / 1000.0, 0, 'g', 3);
}

// The text for a failed probe, kept in probeFailure_ and given to the registrations that were
// waiting on it. The portal's own message is used only when the error's name is none of the known
// ones.
QString probeFailure(const QString &errorName, const QString &message, int milliseconds)
{
    if (PortalErrors::isMissingService(errorName))
        return QStringLiteral("There is no desktop portal on the session bus");
    if (PortalErrors::isMissingInterface(errorName))
        return QStringLiteral("The desktop portal offers no global shortcuts on this desktop");
    if (PortalErrors::isNoAnswer(errorName))
        return QStringLiteral("The desktop portal did not answer within %1")
            .arg(seconds(milliseconds));
    return QStringLiteral("The desktop portal failed: %1").arg(message);
}

// The path a session for `token` gets on `bus`, as the portal documents it.
QString predictedSessionPath(const QDBusConnection &bus, const QString &token)
{
    // Request and session paths differ in this one part: ".../request/1_42/abc" becomes
    // ".../session/1_42/abc".
    QString path = PortalRequest::predictedPath(bus, token);
    path.replace(QStringLiteral("/request/"), QStringLiteral("/session/"));
    return path;
}

// A missing value gives an empty string, which createSession treats as a session without a handle.
QString objectPathIn(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    // The portal documents the session handle as a string, by an old mistake.
    return value.toString();
}

} // namespace

// With an empty application id, startProbe skips the registry and asks for the version at once.
PortalHotkeyService::PortalHotkeyService(QDBusConnection bus, QObject *parent)
    : PortalHotkeyService(std::move(bus), Deadlines{}, {}, parent)
{
}

PortalHotkeyService::PortalHotkeyService(QDBusConnection bus, Deadlines deadlines, QString appId,
                                         QObject *parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , deadlines_(deadlines)
    , appId_(std::move(appId))
{
    // Comes before any call: shortcut lists travel as custom types, which Qt D-Bus can marshal
    // only once they are registered.
    PortalShortcuts::registerTypes();
    // The object stays usable without a bus: installPressedHandler returns nothing, and advance
    // ends each registration as unavailable.
    if (!bus_.isConnected())
        return;
    // Watches the well-known name. The old owner is passed on, so that only the loss of the very
    // portal in use counts.
    auto *watcher = new QDBusServiceWatcher(QLatin1String(portalService), bus_,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &) {
                handlePortalOwnerChanged(oldOwner);
            });
}

// Sends Close without a reply watcher, unlike closeSession, whose callback would need this object.
// An ended registration has no session any more, so nothing is sent for it.
PortalHotkeyService::~PortalHotkeyService()
{
    for (auto &[reference, registration] : registrations_) {
        if (registration.request)
            registration.request->cancel();
        // Nobody is left to wait for the answers.
        if (!registration.session.isEmpty() && !owner_.isEmpty())
            bus_.send(QDBusMessage::createMethodCall(owner_, registration.session,
                                                     QLatin1String(sessionInterface),
                                                     QStringLiteral("Close")));
    }
}

// The status of a bound shortcut. The portal need not say which keys it chose; then the status
// carries no detail.
HotkeyStatus PortalHotkeyService::liveAs(const QString &trigger)
{
    if (trigger.isEmpty())
        return {HotkeyStatus::State::live};
    return {
        HotkeyStatus::State::live, {}, QStringLiteral("The desktop bound it to %1.").arg(trigger)};
}

HotkeyRoute PortalHotkeyService::route() const
{
    HotkeyRoute route;
    route.kind = HotkeyRoute::Kind::desktopService;
    route.name = QStringLiteral("the desktop's GlobalShortcuts portal");
    route.heldText = QStringLiteral("Held by the desktop's global shortcuts");
    return route;
}

std::optional<HotkeyHandlerRef> PortalHotkeyService::installPressedHandler(PressedHandler handler)
{
    if (!bus_.isConnected()) {
        LOG_ERROR(Log::hotkey(), QStringLiteral("no session bus: the desktop portal's global "
                                                "shortcuts cannot be reached"));
        return std::nullopt;
    }
    // Handlers and hotkeys draw from one counter, so a handler's reference never equals a
    // hotkey's.
    const HotkeyHandlerRef reference = nextReference_++;
    handlers_.emplace(reference, std::move(handler));
    return reference;
}

void PortalHotkeyService::removeHandler(HotkeyHandlerRef handler)
{
    handlers_.erase(handler);
}

// Returns a reference before the portal is asked anything; whether the desktop binds the shortcut
// comes later, through the status handler. Nothing is returned only for a key without a portal
// name. Resetting a failed probe helps this and other waiting registrations; those that have ended
// stay so.
std::optional<HotkeyRef> PortalHotkeyService::registerHotkey(quint32 keyCode,
                                                             quint32 carbonModifiers,
                                                             HotkeyIdentifier identifier)
{
    const QString trigger = ShortcutNotation::portalTrigger(HotkeyCombo{keyCode, carbonModifiers});
    if (trigger.isEmpty()) {
        LOG_ERROR(Log::hotkey(),
                  QStringLiteral("key code %1 has no name in the portal's shortcut notation")
                      .arg(keyCode));
        return std::nullopt;
    }
    // A portal that was missing or silent before may serve now.
    if (probe_ == Probe::failed)
        probe_ = Probe::notStarted;
    // Holds the place in the map until the queued advance runs. If the hotkey is unregistered
    // before that, advance finds nothing and returns.
    const HotkeyRef reference = nextReference_++;
    Registration registration;
    registration.identifier = identifier;
    registration.trigger = trigger;
    registrations_.emplace(reference, std::move(registration));
    // The status handler is never called from inside this call.
    QMetaObject::invokeMethod(
        this, [this, reference] { advance(reference); }, Qt::QueuedConnection);
    return reference;
}

// Gives up the hotkey at whatever step it has reached. The close is counted in closing_, so a
// hotkey registered right after this one waits until the portal has answered, and can then take
// the same session token.
void PortalHotkeyService::unregisterHotkey(HotkeyRef hotkey)
{
    const auto found = registrations_.find(hotkey);
    if (found == registrations_.end())
        return;
    Registration &registration = found->second;
    // Cancelled before the registration is erased, which holds the only pointer to the request
    // kept here.
    if (registration.request)
        registration.request->cancel();
    if (!registration.session.isEmpty()) {
        closeSession(registration.session);
    } else if (registration.step == Step::creatingSession) {
        // The session may already exist though its answer is still on its way.
        closeSession(predictedSessionPath(bus_, registration.token));
    }
    registrations_.erase(found);
}

// An unknown reference counts as refused. A registration that has ended stays in the map with its
// status and detail until it is unregistered.
HotkeyStatus PortalHotkeyService::status(HotkeyRef hotkey) const
{
    const auto found = registrations_.find(hotkey);
    if (found == registrations_.end())
        return {HotkeyStatus::State::refused, {}, {}};
    return found->second.status;
}

// Empty for an unknown hotkey, for one not bound yet, and for one bound without the portal naming
// its keys.
QString PortalHotkeyService::boundTrigger(HotkeyRef hotkey) const
{
    const auto found = registrations_.find(hotkey);
    return found == registrations_.end() ? QString() : found->second.boundTrigger;
}

// Null once the hotkey is unregistered. Callbacks keep the reference and not a pointer, since the
// registration may be gone by the time the answer comes.
PortalHotkeyService::Registration *PortalHotkeyService::find(HotkeyRef hotkey)
{
    const auto found = registrations_.find(hotkey);
    return found == registrations_.end() ? nullptr : &found->second;
}

// Takes a waiting registration as far as the shared state allows, and leaves it waiting when the
// probe or a close is still under way. Calling it again does no harm: any other step returns at
// once. Whoever changes probe_ or closing_ so that waiting ones may go on must call
// advanceWaiting, or they stay where they are.
void PortalHotkeyService::advance(HotkeyRef hotkey)
{
    Registration *registration = find(hotkey);
    if (!registration || registration->step != Step::waiting)
        return;
    if (!bus_.isConnected()) {
        end(hotkey, HotkeyStatus::State::unavailable,
            QStringLiteral("There is no session bus: ") + bus_.lastError().message());
        return;
    }
    switch (probe_) {
    case Probe::notStarted:
        // The registration keeps waiting; the probe's end calls advanceWaiting, which comes back
        // here.
        startProbe();
        return;
    case Probe::running:
        return;
    case Probe::failed:
        end(hotkey, HotkeyStatus::State::unavailable, probeFailure_);
        return;
    case Probe::ready:
        break;
    }
    // A new session may take the token of one still closing: it waits for the close's answer.
    if (closing_ > 0)
        return;
    createSession(hotkey);
}

// Gathers the references first, because advance may end a registration and call the status
// handler, which may change the map. A reference that is gone by its turn is passed over by
// advance.
void PortalHotkeyService::advanceWaiting()
{
    std::vector<HotkeyRef> waiting;
    for (const auto &[reference, registration] : registrations_) {
        if (registration.step == Step::waiting)
            waiting.push_back(reference);
    }
    for (HotkeyRef reference : waiting)
        advance(reference);
}

// Finds out whether the portal serves global shortcuts, and under which unique name. Each run
// takes a number, and an answer counts only while its number is the latest. With an application id
// there are two runs: the first, say 1, only asks the registry, and its answer starts run 2, which
// reads the version.
void PortalHotkeyService::startProbe()
{
    probe_ = Probe::running;
    const quint64 probe = ++probes_;
    if (!appId_.isEmpty() && !registryAsked_) {
        // The application first, as the connection's first word to the portal; whatever the
        // portal answers, the shortcuts are asked for next.
        registryAsked_ = true;
        registerWithPortal(bus_, appId_, deadlines_.callMilliseconds, this,
                           [this, probe](PortalRegistration) {
                               if (probe == probes_) {
                                   probe_ = Probe::notStarted;
                                   startProbe();
                               }
                           });
        return;
    }
    // Reading the version property answers several questions in one call: whether there is a
    // portal, whether it has the interface, and who owns the name.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(portalService), QLatin1String(portalPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QLatin1String(shortcutsInterface) << QStringLiteral("version");
    // Asking by the well-known name lets the bus start the portal.
    auto *watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(call, deadlines_.sessionMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, probe] {
        watcher->deleteLater();
        // A newer probe has begun, or the portal has gone since: the answer no longer describes
        // the one in use.
        if (probe != probes_)
            return;
        const QDBusMessage reply = watcher->reply();
        // Can be read before the reply's type is checked: an error reply only yields an invalid
        // variant here.
        const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            probeFailure_ = probeFailure(reply.errorName(), reply.errorMessage(),
                                         deadlines_.sessionMilliseconds);
        } else if (value.metaType() != QMetaType::fromType<uint>() ||
                   value.toUInt() < firstVersion || !reply.service().startsWith(u':')) {
            // Also reached when the version is not an unsigned integer, or the answer does not
            // come from a unique name, which starts with a colon. owner_ must be a unique name, as
            // signals and owner changes are compared with it.
            probeFailure_ = QStringLiteral("The desktop portal's global shortcuts are of an "
                                           "unknown version");
        } else {
            owner_ = reply.service();
            version_ = value.toUInt();
            // Set before advanceWaiting, since advance would return at once on a probe still
            // running.
            probe_ = Probe::ready;
            // By the unique name: a signal of any other connection is not the portal's.
            bus_.connect(owner_, QLatin1String(portalPath), QLatin1String(shortcutsInterface),
                         QStringLiteral("Activated"), this, SLOT(handleActivated(QDBusMessage)));
            bus_.connect(owner_, QLatin1String(portalPath), QLatin1String(shortcutsInterface),
                         QStringLiteral("ShortcutsChanged"), this,
                         SLOT(handleShortcutsChanged(QDBusMessage)));
            LOG_DEBUG(Log::hotkey(),
                      QStringLiteral("the desktop portal %1 offers global shortcuts, version %2")
                          .arg(owner_)
                          .arg(version_));
            advanceWaiting();
            return;
        }
        probe_ = Probe::failed;
        LOG_INFO(Log::hotkey(), QStringLiteral("no global shortcuts through the desktop portal: %1")
                                    .arg(probeFailure_));
        // Ends the waiting registrations as unavailable with probeFailure_. The next
        // registerHotkey probes anew.
        advanceWaiting();
    });
}

void PortalHotkeyService::handlePortalOwnerChanged(const QString &oldOwner)
{
    // Passes over a portal that has just started, which has no old owner, and a loss before a
    // probe succeeded, when owner_ is still empty and the probe's own call reports the failure.
    if (oldOwner.isEmpty() || oldOwner != owner_)
        return;
    // The portal's sessions went with it.
    bus_.disconnect(owner_, QLatin1String(portalPath), QLatin1String(shortcutsInterface),
                    QStringLiteral("Activated"), this, SLOT(handleActivated(QDBusMessage)));
    bus_.disconnect(owner_, QLatin1String(portalPath), QLatin1String(shortcutsInterface),
                    QStringLiteral("ShortcutsChanged"), this,
                    SLOT(handleShortcutsChanged(QDBusMessage)));
    // Cleared after the disconnects, which need the old name. From here closeSession does nothing
    // until a new probe succeeds.
    owner_.clear();
    version_ = 0;
    probe_ = Probe::notStarted;
    ++probes_;
    // Registered again with the portal that takes its place, which the bus starts if it can.
    std::vector<HotkeyRef> lost;
    for (auto &[reference, registration] : registrations_) {
        // Forgotten without a Close: the path means nothing to the portal that comes next, and a
        // later unregisterHotkey must not send it there.
        registration.session.clear();
        registration.boundTrigger.clear();
        if (registration.request)
            registration.request->cancel();
        registration.request = nullptr;
        // What the desktop has refused is not asked again just because the portal restarted.
        if (registration.step != Step::ended) {
            registration.step = Step::waiting;
            lost.push_back(reference);
        }
    }
    LOG_INFO(Log::hotkey(), QStringLiteral("the desktop portal stopped; global shortcuts are "
                                           "registered again"));
    // Told after the loop, since a handler that registers a hotkey would change the map being
    // walked, and before advanceWaiting, so that pending is reported ahead of any new outcome.
    for (HotkeyRef reference : lost)
        setStatus(reference, {HotkeyStatus::State::pending, {}, {}});
    // The first one advanced starts the probe; the others find it running and wait for its end.
    advanceWaiting();
}

// Addressed to the unique name, so a call meant for this portal cannot reach a successor that does
// not know its sessions.
QDBusMessage PortalHotkeyService::portalCall(const QString &method) const
{
    return QDBusMessage::createMethodCall(owner_, QLatin1String(portalPath),
                                          QLatin1String(shortcutsInterface), method);
}

// A new token for each request, so two requests in flight never share an object path.
QString PortalHotkeyService::nextToken()
{
    return QStringLiteral("pelorin_hotkey_%1").arg(nextToken_++);
}

// Uses the plain token where it can, and adds the reference while another registration holds it:
// hotkey 7 then gets the token followed by "_7". Waiting and ended registrations do not count,
// even if they still carry the token, for they have no session, and advance holds new ones back
// while a close is unanswered.
QString PortalHotkeyService::sessionTokenFor(HotkeyRef hotkey) const
{
    for (const auto &[reference, registration] : registrations_) {
        if (reference != hotkey && registration.token == QLatin1String(sessionToken) &&
            registration.step != Step::waiting && registration.step != Step::ended)
            return QStringLiteral("%1_%2").arg(QLatin1String(sessionToken)).arg(hotkey);
    }
    return QLatin1String(sessionToken);
}

// Each session holds one shortcut, under the same identifier in all of them, so only the session
// tells two hotkeys apart. The trigger is a wish: the desktop may bind other keys, which takeBound
// reads from the answer.
QList<PortalShortcut> PortalHotkeyService::shortcutsFor(const Registration &registration) const
{
    return {PortalShortcut{QLatin1String(shortcutId),
                           {{QStringLiteral("description"), QLatin1String(shortcutDescription)},
                            {QStringLiteral("preferred_trigger"), registration.trigger}}}};
}

// The registration must exist. It keeps a plain pointer for cancelling, which each answer's
// callback clears before doing anything else with the registration.
PortalRequest *PortalHotkeyService::newRequest(HotkeyRef hotkey)
{
    auto *request = new PortalRequest(bus_, owner_, this);
    find(hotkey)->request = request;
    return request;
}

// First step after waiting. Failures here end as unavailable, not refused, as no answer about the
// shortcut itself has been given yet.
void PortalHotkeyService::createSession(HotkeyRef hotkey)
{
    Registration &registration = *find(hotkey);
    registration.step = Step::creatingSession;
    registration.token = sessionTokenFor(hotkey);
    // Plasma 5.27 binds the shortcuts given here; the documented form ignores the key.
    const QVariantMap options{
        {QStringLiteral("session_handle_token"), registration.token},
        {QStringLiteral("shortcuts"), QVariant::fromValue(shortcutsFor(registration))}};
    newRequest(hotkey)->start(
        portalCall(QStringLiteral("CreateSession")), options, nextToken(),
        deadlines_.sessionMilliseconds, [this, hotkey](const PortalRequest::Outcome &outcome) {
            Registration *registration = find(hotkey);
            if (!registration || registration->step != Step::creatingSession)
                return;
            // Cleared first, or end would cancel a request that has already finished.
            registration->request = nullptr;
            using Kind = PortalRequest::Outcome::Kind;
            if (outcome.kind == Kind::callFailed) {
                end(hotkey, HotkeyStatus::State::unavailable,
                    QStringLiteral("The desktop portal refused a global shortcuts session: %1")
                        .arg(outcome.error));
                return;
            }
            if (outcome.kind == Kind::timedOut) {
                end(hotkey, HotkeyStatus::State::unavailable,
                    QStringLiteral("The desktop portal did not open a global shortcuts session "
                                   "within %1")
                        .arg(seconds(deadlines_.sessionMilliseconds)));
                return;
            }
            // Portal responses are 0 for success, 1 for cancelled by the user, and other values
            // for any other ending.
            if (outcome.response != 0) {
                end(hotkey, HotkeyStatus::State::unavailable,
                    outcome.response == 1
                        ? QStringLiteral("The desktop declined a global shortcuts session")
                        : QStringLiteral("The desktop could not open a global shortcuts session"));
                return;
            }
            // The handle from the answer counts, not the predicted path; later calls and signals
            // are matched with it.
            registration->session =
                objectPathIn(outcome.results.value(QStringLiteral("session_handle")));
            if (registration->session.isEmpty()) {
                end(hotkey, HotkeyStatus::State::unavailable,
                    QStringLiteral("The desktop portal opened a session without a handle"));
                return;
            }
            // If the answer already lists our shortcut, the registration is live and BindShortcuts
            // is left out.
            if (!takeBound(hotkey, outcome.results))
                bind(hotkey);
        });
}

// Asks for the shortcut in the session just opened. The desktop may put up a dialog, so this wait
// has a deadline of its own. An answer against the shortcut ends as refused, silence as
// unavailable.
void PortalHotkeyService::bind(HotkeyRef hotkey)
{
    Registration &registration = *find(hotkey);
    registration.step = Step::binding;
    QDBusMessage call = portalCall(QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(registration.session))
         << QVariant::fromValue(shortcutsFor(registration)) << QString();
    newRequest(hotkey)->start(
        call, {}, nextToken(), deadlines_.bindMilliseconds,
        [this, hotkey](const PortalRequest::Outcome &outcome) {
            Registration *registration = find(hotkey);
            if (!registration || registration->step != Step::binding)
                return;
            registration->request = nullptr;
            using Kind = PortalRequest::Outcome::Kind;
            if (outcome.kind == Kind::callFailed) {
                end(hotkey, HotkeyStatus::State::refused,
                    QStringLiteral("The desktop portal refused the shortcut: %1")
                        .arg(outcome.error));
            } else if (outcome.kind == Kind::timedOut) {
                end(hotkey, HotkeyStatus::State::unavailable,
                    QStringLiteral("The desktop did not bind the shortcut within %1")
                        .arg(seconds(deadlines_.bindMilliseconds)));
            } else if (outcome.response == 1) {
                end(hotkey, HotkeyStatus::State::refused,
                    QStringLiteral("The shortcut was declined in the desktop's dialog"));
            } else if (outcome.response != 0) {
                end(hotkey, HotkeyStatus::State::refused,
                    QStringLiteral("The desktop could not bind the shortcut"));
            } else if (!takeBound(hotkey, outcome.results)) {
                // Bound without saying so, perhaps: the session's list tells.
                list(hotkey);
            }
        });
}

// The last resort, when binding succeeded but the answer did not name our shortcut. There is no
// further step, so an error, a timeout or a list without it all end as refused.
void PortalHotkeyService::list(HotkeyRef hotkey)
{
    Registration &registration = *find(hotkey);
    registration.step = Step::listing;
    QDBusMessage call = portalCall(QStringLiteral("ListShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(registration.session));
    newRequest(hotkey)->start(
        call, {}, nextToken(), deadlines_.sessionMilliseconds,
        [this, hotkey](const PortalRequest::Outcome &outcome) {
            Registration *registration = find(hotkey);
            if (!registration || registration->step != Step::listing)
                return;
            registration->request = nullptr;
            const bool answered =
                outcome.kind == PortalRequest::Outcome::Kind::answered && outcome.response == 0;
            // takeBound runs only on a successful answer, and its false leads to end just as a
            // failure does.
            if (!answered || !takeBound(hotkey, outcome.results))
                end(hotkey, HotkeyStatus::State::refused,
                    QStringLiteral("The desktop bound no shortcut for Pelorin"));
        });
}

// Makes the registration live if the results hold our shortcut. Otherwise it returns false and
// changes nothing, and the caller picks the next step: bind after creating, list after binding,
// end after listing.
bool PortalHotkeyService::takeBound(HotkeyRef hotkey, const QVariantMap &results)
{
    const QList<PortalShortcut> shortcuts =
        PortalShortcuts::fromValue(results.value(QStringLiteral("shortcuts")));
    const PortalShortcut *ours = PortalShortcuts::find(shortcuts, QLatin1String(shortcutId));
    if (!ours)
        return false;
    Registration &registration = *find(hotkey);
    registration.step = Step::live;
    registration.boundTrigger =
        ours->properties.value(QStringLiteral("trigger_description")).toString();
    LOG_INFO(Log::hotkey(),
             QStringLiteral("the desktop's GlobalShortcuts portal bound %1 as \"%2\" in %3")
                 .arg(registration.trigger, registration.boundTrigger, registration.session));
    // Comes last, with step and trigger already set: the handler may ask for them, or unregister
    // the hotkey, after which the registration must not be touched.
    setStatus(hotkey, liveAs(registration.boundTrigger));
    return true;
}

// Finishes a registration without a shortcut. It stays in the map so that status can still tell
// why, but nothing advances it again; another try needs a new registerHotkey. The status is set
// last, as its handler may change the map.
void PortalHotkeyService::end(HotkeyRef hotkey, HotkeyStatus::State state, const QString &detail)
{
    Registration &registration = *find(hotkey);
    registration.step = Step::ended;
    if (registration.request)
        registration.request->cancel();
    registration.request = nullptr;
    // A session without our shortcut serves nothing.
    if (!registration.session.isEmpty())
        closeSession(registration.session);
    registration.session.clear();
    LOG_INFO(Log::hotkey(), QStringLiteral("global shortcut %1 through the desktop portal: %2")
                                .arg(registration.trigger, detail));
    setStatus(hotkey, {state, {}, detail});
}

// Stores the status before telling the handler, so status agrees with what the handler is given.
// An equal status is not reported: a change signal that names the same keys again stays silent.
void PortalHotkeyService::setStatus(HotkeyRef hotkey, const HotkeyStatus &status)
{
    Registration &registration = *find(hotkey);
    if (registration.status == status)
        return;
    registration.status = status;
    // A copy: the handler may replace itself.
    if (const StatusHandler handler = statusHandler_)
        handler(hotkey, status);
}

// Counts the close until its answer, which holds back new sessions. Without an owner the sessions
// are already gone, and nothing is sent or counted.
void PortalHotkeyService::closeSession(const QString &session)
{
    if (owner_.isEmpty())
        return;
    ++closing_;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        owner_, session, QLatin1String(sessionInterface), QStringLiteral("Close"));
    auto *watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(call, deadlines_.callMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        // An error or a timeout finishes the call too, so the count comes down in any case. With
        // two closes it goes 2, 1, 0, and only the last lets the waiting ones go on.
        if (--closing_ == 0)
            advanceWaiting();
    });
}

void PortalHotkeyService::handleActivated(const QDBusMessage &message)
{
    // The signature promises session, identifier, timestamp and options, so the fixed indexes
    // below exist.
    if (message.service() != owner_ || message.signature() != QLatin1String("osta{sv}"))
        return;
    const QVariantList arguments = message.arguments();
    const QString session = arguments.at(0).value<QDBusObjectPath>().path();
    if (arguments.at(1).toString() != QLatin1String(shortcutId))
        return;
    // The session picks the hotkey, as the shortcut's identifier is the same in all of them.
    for (const auto &[reference, registration] : registrations_) {
        if (registration.step != Step::live || registration.session != session)
            continue;
        // A copy: a handler may remove handlers.
        const auto handlers = handlers_;
        // Each handler hears of every hotkey and tells them apart by the identifier. One removed
        // during this press is still called for it, from the copy.
        for (const auto &[handlerReference, handler] : handlers)
            handler(registration.identifier);
        return;
    }
}

void PortalHotkeyService::handleShortcutsChanged(const QDBusMessage &message)
{
    if (message.service() != owner_ || message.signature() != QLatin1String("oa(sa{sv})"))
        return;
    const QVariantList arguments = message.arguments();
    const QString session = arguments.at(0).value<QDBusObjectPath>().path();
    const QList<PortalShortcut> shortcuts = PortalShortcuts::fromValue(arguments.at(1));
    const PortalShortcut *ours = PortalShortcuts::find(shortcuts, QLatin1String(shortcutId));
    // A change that does not name our shortcut leaves the registration live, with the trigger it
    // had.
    if (!ours)
        return;
    for (auto &[reference, registration] : registrations_) {
        if (registration.step != Step::live || registration.session != session)
            continue;
        // The user gave the shortcut other keys in the desktop's settings.
        registration.boundTrigger =
            ours->properties.value(QStringLiteral("trigger_description")).toString();
        // The loop ends right after this, since the handler may change the map it walks.
        setStatus(reference, liveAs(registration.boundTrigger));
        return;
    }
}

} // namespace pelorin
