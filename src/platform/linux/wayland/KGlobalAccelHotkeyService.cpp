/*
 * Registers hotkeys with KDE's global shortcuts over D-Bus and turns the answers and signals into
 * statuses and presses. registerHotkey stores a registration and sends the calls; the answer comes
 * back through whenAnswered to handleAssigned, which settles the status, asks again in the other
 * key form, or goes on to lookUpHolder and handleHolder. Signals enter at handleShortcutsChanged
 * and handlePressed. Answers carry a reference and look it up again in registrations_, so one that
 * arrives after unregisterHotkey is dropped. Status and press handlers may change or destroy the
 * service, so they are called last or from copies.
 */
#include "platform/linux/wayland/KGlobalAccelHotkeyService.h"

#include "core/Log.h"
#include "core/hotkey/GlobalHotkey.h"
#include "core/hotkey/HotkeyCombo.h"
#include "platform/linux/desktop/ShortcutNotation.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QKeySequence>
#include <QPointer>
#include <array>
#include <utility>
#include <vector>

namespace pelorin::kglobalaccel {

// A key sequence as KGlobalAccel's newer calls take it: a structure of an array of exactly four
// Qt key codes, the unused ones 0. Plasma 5.27 aborts on a shorter array.
struct KeySequence {
    std::array<int, 4> keys{};
};

// Writes the D-Bus form (ai). All four places go out, zeros included: Ctrl+Space, 0x04000020 in
// Qt, becomes the array 67108896, 0, 0, 0.
QDBusArgument &operator<<(QDBusArgument &argument, const KeySequence &sequence)
{
    argument.beginStructure();
    argument.beginArray(QMetaType::fromType<int>());
    for (const int key : sequence.keys)
        argument << key;
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, KeySequence &sequence)
{
    // Cleared first, so a sequence with fewer than four codes leaves zeros in the rest and still
    // compares equal in holdsKey.
    sequence = {};
    argument.beginStructure();
    argument.beginArray();
    for (std::size_t i = 0; !argument.atEnd(); ++i) {
        // Read even when there is no place left for it: reading is what moves the argument on, and
        // without it atEnd() would never become true. Codes past the fourth are dropped.
        int key = 0;
        argument >> key;
        if (i < sequence.keys.size())
            sequence.keys[i] = key;
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

} // namespace pelorin::kglobalaccel

Q_DECLARE_METATYPE(pelorin::kglobalaccel::KeySequence)

namespace pelorin {

namespace {

using kglobalaccel::KeySequence;

// KGlobalAccel's flags of setShortcut: make the action present (it fires), and take the keys
// given rather than those its configuration has from an earlier run, or from the user.
constexpr uint setPresent = 2;
// Both flags are bits, sent together as 2 | 4 = 6. They are uint because the QVariant's type
// decides the D-Bus type of the argument.
constexpr uint noAutoloading = 4;

// The portable text is the same in every language, such as "Ctrl+Space" for 0x04000020, which
// suits logs and details.
QString keysText(int key)
{
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

// Looks for the key as a whole shortcut of its own. A sequence that merely starts with it, such as
// {key, other, 0, 0}, does not count, since pressing the key alone would not complete it.
bool holdsKey(const QList<KeySequence> &sequences, int key)
{
    for (const KeySequence &sequence : sequences) {
        if (sequence.keys == std::array<int, 4>{key, 0, 0, 0})
            return true;
    }
    return false;
}

QString changedKeysText(const QList<KeySequence> &sequences)
{
    QStringList texts;
    for (const KeySequence &sequence : sequences) {
        const QKeySequence keys(sequence.keys[0], sequence.keys[1], sequence.keys[2],
                                sequence.keys[3]);
        // A sequence of four zeros is an empty QKeySequence and adds no text. With nothing but
        // such sequences the result is empty, which handleShortcutsChanged reads as a removed
        // shortcut.
        if (!keys.isEmpty())
            texts << keys.toString(QKeySequence::PortableText);
    }
    return texts.join(QStringLiteral(", "));
}

// Puts an error answer into words for the unavailable status. The missing-owner error is compared
// by name before the switch, where it would otherwise end up in the default case.
QString unavailableDetail(const QDBusMessage &answer)
{
    // The bus's answer when a name it cannot start has no owner; QDBusError has no type for it.
    if (answer.errorName() == u"org.freedesktop.DBus.Error.NameHasNoOwner")
        return QStringLiteral("KDE's global shortcuts service is not running");
    switch (QDBusError(answer).type()) {
    case QDBusError::ServiceUnknown:
        return QStringLiteral("KDE's global shortcuts service is not running");
    case QDBusError::NoReply:
    case QDBusError::Timeout:
        // Whole seconds by integer division: 2000 / 1000 gives "within 2 s". A deadline below 1000
        // ms would read as 0 s.
        return QStringLiteral("KDE's global shortcuts service did not answer within %1 s")
            .arg(KGlobalAccelHotkeyService::callMilliseconds / 1000);
    case QDBusError::Disconnected:
        return QStringLiteral("the session bus is gone");
    default:
        // Both texts go into a single arg() call, so a "%2" that happens to stand in the error
        // message is not itself replaced.
        return QStringLiteral("KDE's global shortcuts service failed: %1 (%2)")
            .arg(answer.errorMessage(), answer.errorName());
    }
}

} // namespace

KGlobalAccelHotkeyService::KGlobalAccelHotkeyService(QDBusConnection bus, KeyForm form,
                                                     QObject *parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , form_(form)
{
    // Qt needs the streaming operators registered before a KeySequence, or a list of them, can be
    // put into a call or read from an answer.
    qDBusRegisterMetaType<KeySequence>();
    qDBusRegisterMetaType<QList<KeySequence>>();
    // Without a bus there is nothing to listen to. The object stays usable: installPressedHandler
    // and registerHotkey then return nothing.
    if (!bus_.isConnected())
        return;
    bus_.connect(QLatin1String(serviceName), QLatin1String(componentPath),
                 QLatin1String(componentInterfaceName), QStringLiteral("globalShortcutPressed"),
                 this, SLOT(handlePressed(QString, QString, qlonglong)));
    // Plasma 5.27 tells of keys others set in this form only.
    bus_.connect(QLatin1String(serviceName), QLatin1String(objectPath),
                 QLatin1String(interfaceName), QStringLiteral("yourShortcutsChanged"), this,
                 SLOT(handleShortcutsChanged(QDBusMessage)));
}

KGlobalAccelHotkeyService::~KGlobalAccelHotkeyService()
{
    // Other programs can have the keys once the actions are unregistered. Calls still unanswered
    // need no cancelling, because whenAnswered checks a QPointer to this object before it runs
    // their continuation.
    for (const auto &[reference, registration] : registrations_) {
        bus_.send(methodCall(QStringLiteral("unregister"),
                             {QLatin1String(componentName), registration.action.name}));
    }
    if (!bus_.isConnected())
        return;
    bus_.disconnect(QLatin1String(serviceName), QLatin1String(componentPath),
                    QLatin1String(componentInterfaceName), QStringLiteral("globalShortcutPressed"),
                    this, SLOT(handlePressed(QString, QString, qlonglong)));
    bus_.disconnect(QLatin1String(serviceName), QLatin1String(objectPath),
                    QLatin1String(interfaceName), QStringLiteral("yourShortcutsChanged"), this,
                    SLOT(handleShortcutsChanged(QDBusMessage)));
}

// The name is the key by which unregister, handlePressed and handleShortcutsChanged find the
// action, so it must come out the same for the same identifier. Signature 0x1a2b with id 3 gives
// "hotkey-00001a2b-3", shown as "Pelorin hotkey 3"; the eight padded hex digits keep the names
// uniform.
KGlobalAccelHotkeyService::Action KGlobalAccelHotkeyService::actionFor(HotkeyIdentifier identifier)
{
    if (identifier == GlobalHotkey::identifier)
        return {QStringLiteral("toggle-panel"), QStringLiteral("Show Pelorin")};
    return {QStringLiteral("hotkey-%1-%2")
                .arg(identifier.signature, 8, 16, QChar(u'0'))
                .arg(identifier.id),
            QStringLiteral("Pelorin hotkey %1").arg(identifier.id)};
}

HotkeyRoute KGlobalAccelHotkeyService::route() const
{
    HotkeyRoute route;
    route.kind = HotkeyRoute::Kind::desktopService;
    route.name = QStringLiteral("KDE's global shortcuts");
    route.heldText = QStringLiteral("Held by KDE's global shortcuts");
    return route;
}

std::optional<HotkeyHandlerRef>
KGlobalAccelHotkeyService::installPressedHandler(PressedHandler handler)
{
    if (!bus_.isConnected()) {
        LOG_ERROR(Log::hotkey(),
                  QStringLiteral("cannot use KDE's global shortcuts: no session bus"));
        return std::nullopt;
    }
    // Handlers and hotkeys draw from one counter starting at 1, so a number is not handed out
    // twice. The map is sorted by it, which makes handlePressed call handlers in the order they
    // were installed.
    const HotkeyHandlerRef reference = nextReference_++;
    handlers_.emplace(reference, std::move(handler));
    return reference;
}

void KGlobalAccelHotkeyService::removeHandler(HotkeyHandlerRef handler)
{
    handlers_.erase(handler);
}

// Returns nothing just for what can be told without asking KGlobalAccel. Whatever the service
// itself decides, a refusal included, arrives later through setStatus under the returned
// reference.
std::optional<HotkeyRef> KGlobalAccelHotkeyService::registerHotkey(quint32 keyCode,
                                                                   quint32 carbonModifiers,
                                                                   HotkeyIdentifier identifier)
{
    if (!bus_.isConnected())
        return std::nullopt;
    const std::optional<int> key = ShortcutNotation::qtKeyCode({keyCode, carbonModifiers});
    if (!key) {
        LOG_ERROR(Log::hotkey(),
                  QStringLiteral("key code %1 has no name in KDE's global shortcuts").arg(keyCode));
        return std::nullopt;
    }
    for (const auto &[reference, registration] : registrations_) {
        // One action each: a second registration would take the first one's keys.
        if (registration.identifier == identifier) {
            LOG_ERROR(Log::hotkey(),
                      QStringLiteral("hotkey %1 is registered already").arg(identifier.id));
            return std::nullopt;
        }
    }
    const HotkeyRef reference = nextReference_++;
    // Stored before any call goes out, because assignKeys looks the registration up with at(),
    // which throws for an unknown reference. The reference into the map stays valid when other
    // entries are added.
    const Registration &registration =
        registrations_.emplace(reference, Registration{identifier, actionFor(identifier), *key, {}})
            .first->second;
    LOG_INFO(Log::hotkey(), QStringLiteral("asking KDE's global shortcuts for %1 as \"%2\"")
                                .arg(keysText(*key), registration.action.friendlyName));
    // Calls on one connection reach KGlobalAccel in order: the action exists before its keys are
    // set, and a later unregister comes after both.
    bus_.send(methodCall(QStringLiteral("doRegister"), {actionId(registration.action)}));
    assignKeys(reference);
    return reference;
}

// An unknown reference is ignored. An answer still on its way finds no entry later and is dropped,
// and as references are not reused it cannot reach a newer registration.
void KGlobalAccelHotkeyService::unregisterHotkey(HotkeyRef hotkey)
{
    const auto found = registrations_.find(hotkey);
    if (found == registrations_.end())
        return;
    // Forgotten, not made inactive: an inactive action keeps its keys from every other program.
    bus_.send(methodCall(QStringLiteral("unregister"),
                         {QLatin1String(componentName), found->second.action.name}));
    // Erased after the call is built, since the call takes the action's name from this entry.
    registrations_.erase(found);
}

HotkeyStatus KGlobalAccelHotkeyService::status(HotkeyRef hotkey) const
{
    const auto found = registrations_.find(hotkey);
    if (found == registrations_.end())
        return {HotkeyStatus::State::refused, {}, QStringLiteral("not registered")};
    return found->second.status;
}

QDBusMessage KGlobalAccelHotkeyService::methodCall(const QString &method,
                                                   const QVariantList &arguments) const
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                       QLatin1String(interfaceName), method);
    message.setArguments(arguments);
    // The bus may know how to start KDE's daemon on any desktop. Started outside Plasma it
    // accepts every shortcut though it sees no key, and stays after its bus is gone.
    message.setAutoStartService(false);
    return message;
}

// The order is fixed: component, action, then their friendly names. handleHolder reads another
// program's action by the same positions.
QStringList KGlobalAccelHotkeyService::actionId(const Action &action) const
{
    return {QLatin1String(componentName), action.name, QLatin1String(componentFriendlyName),
            action.friendlyName};
}

template <typename Done>
void KGlobalAccelHotkeyService::whenAnswered(const QDBusPendingCall &call, Done done)
{
    // The watcher reports from the event loop even for a call that failed at once. It is none
    // of this object's children: a status handler may destroy this object while the watcher
    // reports, and an unanswered call still ends at its deadline.
    auto *watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, self = QPointer(this), done = std::move(done)] {
                         // Deleted later rather than here, because the watcher is still emitting
                         // the signal that runs this code.
                         watcher->deleteLater();
                         // `done` holds a plain `this`, so it may run only while the service
                         // exists. The QPointer turns null when the service is destroyed.
                         if (self)
                             done(watcher->reply());
                     });
}

// Asks for the one key in the form now in use; handleAssigned calls it again after a change of
// form. The hotkey must be registered.
void KGlobalAccelHotkeyService::assignKeys(HotkeyRef hotkey)
{
    const Registration &registration = registrations_.at(hotkey);
    // Kept with the call: form_ may change before the answer comes, and the answer has to be read
    // in the form its question was sent in.
    const KeyForm form = form_;
    const bool codes = form == KeyForm::keyCodes;
    const QVariant keys =
        codes ? QVariant::fromValue(QList<int>{registration.key})
              : QVariant::fromValue(QList<KeySequence>{KeySequence{{registration.key, 0, 0, 0}}});
    const QDBusMessage call =
        methodCall(codes ? QStringLiteral("setShortcut") : QStringLiteral("setShortcutKeys"),
                   {actionId(registration.action), keys, setPresent | noAutoloading});
    whenAnswered(
        bus_.asyncCall(call, callMilliseconds),
        [this, hotkey, form](const QDBusMessage &answer) { handleAssigned(hotkey, form, answer); });
}

// Decides by the keys in the answer, not by the call having succeeded: KGlobalAccel can answer
// without an error and still not have given the key.
void KGlobalAccelHotkeyService::handleAssigned(HotkeyRef hotkey, KeyForm form,
                                               const QDBusMessage &answer)
{
    const auto found = registrations_.find(hotkey);
    if (found == registrations_.end())
        return;
    const Registration &registration = found->second;
    if (answer.type() == QDBusMessage::ErrorMessage) {
        // Asks again only after a key-code call. An unknown method in the key-sequence form falls
        // through to unavailable, so the two forms cannot alternate forever.
        if (form == KeyForm::keyCodes && QDBusError(answer).type() == QDBusError::UnknownMethod) {
            // Several hotkeys may have been sent as key codes before the first error came back.
            // The first one switches form_ and logs it; the others find it switched and just ask
            // again.
            if (form_ == KeyForm::keyCodes) {
                LOG_INFO(Log::hotkey(), QStringLiteral("KDE's global shortcuts take key "
                                                       "sequences only; asking again"));
                form_ = KeyForm::keySequences;
            }
            assignKeys(hotkey);
            return;
        }
        const QString detail = unavailableDetail(answer);
        LOG_ERROR(Log::hotkey(), QStringLiteral("KDE's global shortcuts: %1").arg(detail));
        setStatus(hotkey, {HotkeyStatus::State::unavailable, {}, detail});
        return;
    }
    // value(0) gives an invalid QVariant when the answer has no arguments. It converts to an empty
    // list, which counts as not holding the key.
    const QVariant assigned = answer.arguments().value(0);
    const bool holds = form == KeyForm::keyCodes
                           ? qdbus_cast<QList<int>>(assigned) == QList<int>{registration.key}
                           : holdsKey(qdbus_cast<QList<KeySequence>>(assigned), registration.key);
    if (!holds) {
        // KGlobalAccel gives no key another component holds, and does not say whose it is.
        lookUpHolder(hotkey);
        return;
    }
    LOG_INFO(Log::hotkey(),
             QStringLiteral("KDE's global shortcuts hold %1").arg(keysText(registration.key)));
    setStatus(hotkey, {HotkeyStatus::State::live, {}, {}});
}

// Asks which action has the key, as a plain code or as a sequence depending on form_. The status
// stays as it was until handleHolder has the answer.
void KGlobalAccelHotkeyService::lookUpHolder(HotkeyRef hotkey)
{
    const int key = registrations_.at(hotkey).key;
    const QDBusMessage call = form_ == KeyForm::keyCodes
                                  ? methodCall(QStringLiteral("action"), {key})
                                  : methodCall(QStringLiteral("actionList"),
                                               {QVariant::fromValue(KeySequence{{key, 0, 0, 0}})});
    whenAnswered(bus_.asyncCall(call, callMilliseconds),
                 [this, hotkey](const QDBusMessage &answer) { handleHolder(hotkey, answer); });
}

// Ends in refused whatever the answer: the key was already found not to be given, and a failed
// lookup costs only the holder's name.
void KGlobalAccelHotkeyService::handleHolder(HotkeyRef hotkey, const QDBusMessage &answer)
{
    const auto found = registrations_.find(hotkey);
    if (found == registrations_.end())
        return;
    const QString keys = keysText(found->second.key);
    // The holder's action: component, action, and their friendly names.
    const QStringList holder = answer.type() == QDBusMessage::ReplyMessage
                                   ? answer.arguments().value(0).toStringList()
                                   : QStringList();
    // Friendly names are preferred, with the plain ones as fallback. {"kwin", "Overview", "KWin",
    // ""} gives "KWin" and "Overview", so the detail says the keys are taken by KWin ("Overview").
    // value() returns an empty string past the end, so a short or empty list is fine.
    const QString component = holder.value(2).isEmpty() ? holder.value(0) : holder.value(2);
    const QString action = holder.value(3).isEmpty() ? holder.value(1) : holder.value(3);
    HotkeyStatus status{HotkeyStatus::State::refused, component, {}};
    if (component.isEmpty())
        status.detail = QStringLiteral("KDE's global shortcuts did not give Pelorin %1").arg(keys);
    else if (action.isEmpty())
        status.detail = QStringLiteral("%1 is taken by %2").arg(keys, component);
    else
        status.detail = QStringLiteral("%1 is taken by %2 (\"%3\")").arg(keys, component, action);
    LOG_ERROR(Log::hotkey(), QStringLiteral("KDE's global shortcuts: %1").arg(status.detail));
    setStatus(hotkey, status);
}

// Follows changes made outside this service, in both directions: a live hotkey becomes refused
// when its key is gone, and a refused one becomes live when the key is given to it.
void KGlobalAccelHotkeyService::handleShortcutsChanged(const QDBusMessage &message)
{
    const QStringList changed = message.arguments().value(0).toStringList();
    if (changed.value(0) != QLatin1String(componentName))
        return;
    const QList<KeySequence> keys = qdbus_cast<QList<KeySequence>>(message.arguments().value(1));
    const QString now = changedKeysText(keys);
    // Told after the walk: a status handler may unregister.
    std::vector<std::pair<HotkeyRef, HotkeyStatus>> changes;
    for (const auto &[reference, registration] : registrations_) {
        // A pending hotkey is left to the answer it still waits for, and an unavailable one keeps
        // its state.
        if (registration.action.name != changed.value(1) ||
            registration.status.state == HotkeyStatus::State::pending ||
            registration.status.state == HotkeyStatus::State::unavailable)
            continue;
        if (holdsKey(keys, registration.key)) {
            changes.emplace_back(reference, HotkeyStatus{HotkeyStatus::State::live, {}, {}});
            continue;
        }
        const QString detail =
            now.isEmpty()
                ? QStringLiteral("the shortcut was removed in KDE's System Settings")
                : QStringLiteral("KDE's System Settings changed the shortcut to %1").arg(now);
        LOG_ERROR(Log::hotkey(), QStringLiteral("KDE's global shortcuts: %1").arg(detail));
        changes.emplace_back(reference, HotkeyStatus{HotkeyStatus::State::refused, {}, detail});
    }
    const QPointer<KGlobalAccelHotkeyService> self(this);
    for (const auto &[reference, status] : changes) {
        // The handler run by the previous setStatus may have destroyed the service. `changes` is
        // local, so the walk itself stays valid until this check.
        if (!self)
            return;
        setStatus(reference, status);
    }
}

void KGlobalAccelHotkeyService::handlePressed(const QString &component, const QString &action,
                                              qlonglong)
{
    if (component != QLatin1String(componentName))
        return;
    // Identifiers are registered once each, so the walk stops at the first registration with the
    // action's name.
    for (const auto &[reference, registration] : registrations_) {
        if (registration.action.name != action)
            continue;
        // Copies: a handler may remove handlers and registrations, or destroy this service.
        const HotkeyIdentifier identifier = registration.identifier;
        const auto handlers = handlers_;
        const QPointer<KGlobalAccelHotkeyService> self(this);
        for (const auto &[handlerReference, handler] : handlers) {
            // `self` is tested first, because handlers_ belongs to the service and must not be
            // touched once that is gone.
            if (!self || !handlers_.contains(handlerReference))
                return;
            handler(identifier);
        }
        return;
    }
}

// The one place where a status changes. An unknown hotkey or an equal status is passed over, so
// the handler hears of real changes only.
void KGlobalAccelHotkeyService::setStatus(HotkeyRef hotkey, const HotkeyStatus &status)
{
    const auto found = registrations_.find(hotkey);
    if (found == registrations_.end() || found->second.status == status)
        return;
    // Stored before the handler runs, so that status() called from it returns the new value.
    // Nothing may use the service after the handler, which may have destroyed it.
    found->second.status = status;
    // A copy: the handler may replace itself.
    if (const StatusHandler handler = statusHandler_)
        handler(hotkey, status);
}

} // namespace pelorin
