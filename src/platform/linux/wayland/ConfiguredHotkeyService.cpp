/*
 * Serves hotkeys where only the user's configuration can bind a key: a bound key runs `pelorin
 * --toggle`, so no press passes through this object. registerHotkey stores the combination with a
 * needsUser status that tells the user what to add; on sway a job on worker_ then looks for an
 * existing binding, and bindOnRequest posts a job that binds the key for the session. Jobs work on
 * copies and queue their outcome back to the object's thread, where settle updates registrations_
 * and calls statusHandler_. boundInSession_ outlives a registration, so the same combination
 * registered again is live at once.
 */
#include "platform/linux/wayland/ConfiguredHotkeyService.h"

#include "core/Log.h"
#include "platform/linux/desktop/ShortcutNotation.h"
#include "platform/linux/wayland/SwayIpc.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>

namespace pelorin {

namespace {

// The time for one whole exchange: connecting and waiting for the reply share a single deadline
// made from it.
constexpr int swayMilliseconds = 1000;

using State = HotkeyStatus::State;

// sway's modifier names and their aliases, as one spelling each.
QString canonicalSwayModifier(const QString &name)
{
    // Names match in any letter case; one without an alias here, such as Shift, is only lowered.
    const QString lower = name.toLower();
    if (lower == u"control" || lower == u"ctrl")
        return QStringLiteral("ctrl");
    if (lower == u"alt" || lower == u"mod1")
        return QStringLiteral("mod1");
    if (lower == u"super" || lower == u"mod4")
        return QStringLiteral("mod4");
    return lower;
}

// "Ctrl+Mod1+space" and "Mod1+Control+Space" alike: the modifiers sorted, the key in lower case.
QStringList canonicalSwayCombination(const QString &combination)
{
    QStringList parts = combination.split(u'+', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    // The key comes off before the sort, which could otherwise move it among the modifiers.
    // "Shift+Super+Space" becomes mod4, shift, space.
    const QString key = parts.takeLast().toLower();
    for (QString &modifier : parts)
        modifier = canonicalSwayModifier(modifier);
    parts.sort();
    parts << key;
    return parts;
}

// Whether the command a binding execs is pelorin's toggle.
bool runsPelorinToggle(const QStringList &command)
{
    // Only the file name counts, so `/usr/bin/pelorin --toggle` matches as well as `pelorin
    // --toggle`.
    if (command.size() < 2 || QFileInfo(command.first()).fileName() != u"pelorin")
        return false;
    return command.contains(QStringLiteral("--toggle"));
}

// Runs `command` over sway's socket; the reply's error, or nothing when it succeeded.
std::optional<QString> runSwayCommand(const QString &socket, const QByteArray &command)
{
    const QDeadlineTimer deadline(swayMilliseconds);
    std::variant<SwayIpc, CompositorRaiseResult> connected = SwayIpc::connectTo(socket, deadline);
    if (std::holds_alternative<CompositorRaiseResult>(connected))
        return QStringLiteral("sway does not answer on its socket");
    std::variant<QByteArray, CompositorRaiseResult> reply =
        std::get<SwayIpc>(connected).request(SwayIpc::Type::runCommand, command, deadline);
    if (std::holds_alternative<CompositorRaiseResult>(reply))
        return QStringLiteral("sway did not answer in time");
    if (!SwayIpc::commandSucceeded(std::get<QByteArray>(reply))) {
        // The reply is read as an array of results, and the user sees the first one's error text;
        // a reply without such a text gets a general message.
        const QJsonArray results = QJsonDocument::fromJson(std::get<QByteArray>(reply)).array();
        const QString error =
            results.isEmpty() ? QString()
                              : results.first().toObject().value(QLatin1String("error")).toString();
        return error.isEmpty() ? QStringLiteral("sway refused the binding") : error;
    }
    return std::nullopt;
}

} // namespace

// Members are initialised in the order of their declaration, not of this list: program_ must be
// declared before command_, which is worked out from it.
ConfiguredHotkeyService::ConfiguredHotkeyService(Compositor compositor, QString program,
                                                 QString swaySocket, QObject *parent)
    : QObject(parent)
    , compositor_(compositor)
    , program_(std::move(program))
    , command_(toggleCommand(program_, QStandardPaths::findExecutable(QStringLiteral("pelorin"))))
    , swaySocket_(std::move(swaySocket))
{
}

ConfiguredHotkeyService::~ConfiguredHotkeyService() = default;

// The bare name is used only when the pelorin found on the PATH is this very program, symbolic
// links resolved; otherwise a binding could start another copy. Failing that, the full path serves
// if it is absolute and plain: /opt/pelorin/pelorin gives `/opt/pelorin/pelorin --toggle`, while
// /opt/my apps/pelorin gives nothing because of the space.
std::optional<QString> ConfiguredHotkeyService::toggleCommand(const QString &program,
                                                              const QString &onPath)
{
    if (!onPath.isEmpty() &&
        QFileInfo(onPath).canonicalFilePath() == QFileInfo(program).canonicalFilePath())
        return QStringLiteral("pelorin --toggle");
    // Every compositor hands the command to a shell: a path of plain characters only, so that
    // nothing in it can start another command.
    static const QRegularExpression plainPath(QStringLiteral("^/[A-Za-z0-9/._+-]+$"));
    if (!plainPath.match(program).hasMatch())
        return std::nullopt;
    return program + QStringLiteral(" --toggle");
}

// Reads the configuration from top to bottom, so a binding sees the variables set above it, with
// their latest values. With `set $mod Mod4`, the line `bindsym $mod+space exec pelorin --toggle`
// has the combination Mod4+space, which becomes mod4, space and is compared with the wanted one in
// the same form.
bool ConfiguredHotkeyService::swayConfigurationBinds(const QString &configuration,
                                                     const HotkeyCombo &combo)
{
    const QStringList wanted = canonicalSwayCombination(ShortcutNotation::swayBinding(combo));
    if (wanted.isEmpty())
        return false;
    std::map<QString, QString> variables;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QString &raw : configuration.split(u'\n')) {
        QStringList words = raw.trimmed().split(space, Qt::SkipEmptyParts);
        if (words.isEmpty() || words.first().startsWith(u'#'))
            continue;
        if (words.first() == u"set" && words.size() >= 3 && words[1].startsWith(u'$')) {
            variables[words[1]] = words.mid(2).join(u' ');
            continue;
        }
        if (words.first() != u"bindsym")
            continue;
        words.removeFirst();
        // Options of bindsym, such as --no-repeat, stand before the combination; once they are
        // gone, the words must be the combination, exec and at least one word of command.
        while (!words.isEmpty() && words.first().startsWith(QStringLiteral("--")))
            words.removeFirst();
        if (words.size() < 3 || words[1] != u"exec")
            continue;
        QString combination = words.first();
        // Longest names first, so that $mod does not eat $modifier's prefix.
        for (auto variable = variables.rbegin(); variable != variables.rend(); ++variable)
            combination.replace(variable->first, variable->second);
        QStringList command = words.mid(2);
        while (!command.isEmpty() && command.first().startsWith(QStringLiteral("--")))
            command.removeFirst(); // exec's own options
        // Words were split at spaces before quotes were looked at, so a quoted command has its
        // quotes on different words: 'pelorin --toggle' arrives as two words with one quote each.
        for (QString &word : command)
            word.remove(u'\'').remove(u'"');
        if (canonicalSwayCombination(combination) == wanted && runsPelorinToggle(command))
            return true;
    }
    return false;
}

// The reference comes from the same counter as those of the hotkeys, so the two kinds do not share
// a number.
std::optional<HotkeyHandlerRef> ConfiguredHotkeyService::installPressedHandler(PressedHandler)
{
    // Presses come as `pelorin --toggle`; there is nothing to call here.
    return nextReference_++;
}

// An empty line means that the combination has no name on this compositor, which registerHotkey
// takes as a reason to refuse it, or that the compositor has no line format here. When no command
// passed toggleCommand, the line shows the bare name for the user to adapt.
QString ConfiguredHotkeyService::lineFor(const HotkeyCombo &combo) const
{
    const QString command = command_.value_or(QStringLiteral("pelorin --toggle"));
    switch (compositor_) {
    case Compositor::sway: {
        const QString keys = ShortcutNotation::swayBinding(combo);
        return keys.isEmpty() ? QString() : QStringLiteral("bindsym %1 exec %2").arg(keys, command);
    }
    case Compositor::hyprland: {
        const QString keys = ShortcutNotation::hyprlandBinding(combo);
        return keys.isEmpty() ? QString()
                              : QStringLiteral("bind = %1, exec, %2").arg(keys, command);
    }
    case Compositor::other:
        break;
    }
    return {};
}

HotkeyRoute ConfiguredHotkeyService::route() const
{
    HotkeyRoute route;
    route.kind = HotkeyRoute::Kind::userConfiguration;
    switch (compositor_) {
    case Compositor::sway:
        route.name = QStringLiteral("sway's configuration");
        route.heldText = QStringLiteral("Bound in sway");
        // Binding on request needs both a socket to reach sway and a checked command; bindInSway
        // relies on this when it dereferences command_.
        route.canBindOnRequest = swaySocket_.startsWith(u'/') && command_.has_value();
        break;
    case Compositor::hyprland:
        route.name = QStringLiteral("Hyprland's configuration");
        break;
    case Compositor::other:
        route.name = QStringLiteral("the desktop's keyboard settings");
        break;
    }
    return route;
}

HotkeyStatus ConfiguredHotkeyService::needsUser(const HotkeyCombo &combo) const
{
    const QString command = command_.value_or(QStringLiteral("pelorin --toggle"));
    switch (compositor_) {
    case Compositor::sway:
        return {State::needsUser,
                {},
                QStringLiteral("On sway, only sway's configuration can bind a key for Pelorin. "
                               "Add this line to it, or bind it for this session now:"),
                lineFor(combo)};
    case Compositor::hyprland:
        return {State::needsUser,
                {},
                QStringLiteral("On Hyprland, only Hyprland's configuration can bind a key for "
                               "Pelorin. This line in it opens the panel with %1:")
                    .arg(combo.displayString()),
                lineFor(combo)};
    case Compositor::other:
        break;
    }
    // The last field stays empty: there is no configuration line to offer, and the text itself
    // carries the command.
    return {State::needsUser,
            {},
            QStringLiteral("This desktop lets no program listen for a shortcut of its own. Bind "
                           "a key to the command \u201c%1\u201d in the desktop's keyboard "
                           "settings.")
                .arg(command),
            {}};
}

std::optional<HotkeyRef>
ConfiguredHotkeyService::registerHotkey(quint32 keyCode, quint32 carbonModifiers, HotkeyIdentifier)
{
    const HotkeyCombo combo{keyCode, carbonModifiers};
    if (compositor_ != Compositor::other && lineFor(combo).isEmpty())
        return std::nullopt; // a key this compositor has no name for
    const HotkeyRef reference = nextReference_++;
    HotkeyStatus status = needsUser(combo);
    // Sway already took this combination from an earlier request, so its configuration need not be
    // read.
    if (boundInSession_ == combo)
        status = {State::live, {}, QStringLiteral("Bound for this session of sway."), {}};
    // Stored before the look into the configuration, which fetches the combination from
    // registrations_ with at() and would throw without the entry.
    registrations_[reference] = {combo, status};
    if (compositor_ == Compositor::sway && swaySocket_.startsWith(u'/') &&
        status.state != State::live)
        lookIntoSwayConfiguration(reference);
    return reference;
}

void ConfiguredHotkeyService::unregisterHotkey(HotkeyRef hotkey)
{
    // A binding in the user's configuration, or given to the running session, stays: it runs
    // `pelorin --toggle`, which finds nothing to open once Pelorin has quit.
    registrations_.erase(hotkey);
}

HotkeyStatus ConfiguredHotkeyService::status(HotkeyRef hotkey) const
{
    // An unknown or already unregistered reference reads as refused.
    const auto found = registrations_.find(hotkey);
    return found == registrations_.end() ? HotkeyStatus{State::refused, {}, {}, {}}
                                         : found->second.status;
}

// An answer may come after its hotkey was unregistered; it is then dropped. An unchanged status is
// dropped too, so the handler hears only of changes. The new status is stored first, so a handler
// that asks status() gets it.
void ConfiguredHotkeyService::settle(HotkeyRef hotkey, const HotkeyCombo &combo,
                                     const HotkeyStatus &status)
{
    const auto found = registrations_.find(hotkey);
    if (found == registrations_.end() || found->second.combo != combo ||
        found->second.status == status)
        return;
    found->second.status = status;
    if (statusHandler_)
        statusHandler_(hotkey, status);
}

// Can only improve the status: when sway does not answer or has no matching binding, the job ends
// silently and the hotkey stays needsUser with its line to add.
void ConfiguredHotkeyService::lookIntoSwayConfiguration(HotkeyRef hotkey)
{
    const HotkeyCombo combo = registrations_.at(hotkey).combo;
    worker_.post([self = QPointer(this), socket = swaySocket_, hotkey, combo] {
        const QDeadlineTimer deadline(swayMilliseconds);
        std::variant<SwayIpc, CompositorRaiseResult> connected =
            SwayIpc::connectTo(socket, deadline);
        if (std::holds_alternative<CompositorRaiseResult>(connected))
            return;
        std::variant<QByteArray, CompositorRaiseResult> reply =
            std::get<SwayIpc>(connected).request(SwayIpc::Type::getConfig, {}, deadline);
        if (std::holds_alternative<CompositorRaiseResult>(reply))
            return;
        const QString configuration = QJsonDocument::fromJson(std::get<QByteArray>(reply))
                                          .object()
                                          .value(QLatin1String("config"))
                                          .toString();
        if (!swayConfigurationBinds(configuration, combo))
            return;
        // The job itself touches no registration; the queued call runs in the object's thread, and
        // the guarded pointer is checked again there in case the object went away meanwhile.
        QMetaObject::invokeMethod(
            self,
            [self, hotkey, combo] {
                if (self)
                    self->settle(
                        hotkey, combo,
                        {State::live, {}, QStringLiteral("Bound in sway's configuration."), {}});
            },
            Qt::QueuedConnection);
    });
}

void ConfiguredHotkeyService::bindOnRequest(HotkeyRef hotkey)
{
    if (compositor_ == Compositor::sway && registrations_.count(hotkey) && route().canBindOnRequest)
        bindInSway(hotkey);
}

void ConfiguredHotkeyService::bindInSway(HotkeyRef hotkey)
{
    const HotkeyCombo combo = registrations_.at(hotkey).combo;
    // Only names of our own table and the checked command go into sway's command line.
    QByteArray command;
    // The previous session binding goes first, or the old key would keep toggling too. Going from
    // Mod4+space to Mod4+p sends `unbindsym Mod4+space; bindsym --no-repeat Mod4+p exec pelorin
    // --toggle`.
    if (boundInSession_ && *boundInSession_ != combo)
        command += "unbindsym " + ShortcutNotation::swayBinding(*boundInSession_).toUtf8() + "; ";
    // Without --no-repeat, holding the key down would run the toggle again and again.
    command += "bindsym --no-repeat " + ShortcutNotation::swayBinding(combo).toUtf8() + " exec " +
               command_->toUtf8();
    worker_.post([self = QPointer(this), socket = swaySocket_, hotkey, combo, command] {
        const std::optional<QString> error = runSwayCommand(socket, command);
        QMetaObject::invokeMethod(
            self,
            [self, hotkey, combo, error] {
                if (!self)
                    return;
                if (error) {
                    LOG_ERROR(Log::hotkey(), QStringLiteral("sway did not bind %1: %2")
                                                 .arg(combo.displayString(), *error));
                    // Sway's own error replaces the explanation, and the line to add is left
                    // empty.
                    self->settle(hotkey, combo, {State::needsUser, {}, *error, {}});
                    return;
                }
                // Set only after sway agreed, and even if the hotkey was unregistered meanwhile:
                // the binding exists in sway either way, and the next request must know which one
                // to remove.
                self->boundInSession_ = combo;
                self->settle(
                    hotkey, combo,
                    {State::live, {}, QStringLiteral("Bound for this session of sway."), {}});
            },
            Qt::QueuedConnection);
    });
}

} // namespace pelorin
