/*
 * Keeps one custom shortcut entry in GNOME's settings by running the gsettings program, so that
 * GNOME itself starts the toggle command when the keys are pressed. Registering, binding on
 * request and removing each put a step on one queue, and the next step starts only after the
 * current one calls its done callback. A bind step reads the list and the service's own entry,
 * looks for another holder of the combination, and then refuses, asks for consent or writes. The
 * work is a chain of callbacks, so a hotkey may be unregistered halfway; results go through
 * setStatus, which looks it up again.
 */
#include "platform/linux/wayland/GnomeKeybindingHotkeyService.h"

#include "core/Log.h"
#include "core/hotkey/HotkeyCombo.h"
#include "platform/linux/desktop/ShortcutNotation.h"
#include "platform/linux/wayland/GnomeCustomKeybindings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace pelorin {

namespace Keybindings = GnomeCustomKeybindings;

namespace {

constexpr auto entryName = "Pelorin";

// The entry schema has no fixed place in the settings, so gsettings needs it as schema:path to
// know which entry is meant.
QString ourEntry()
{
    return QLatin1String(Keybindings::entrySchema) + u':' + QLatin1String(Keybindings::ourPath);
}

HotkeyStatus unavailable(const QString &detail)
{
    return {HotkeyStatus::State::unavailable, {}, detail};
}

// Shown while the entry is not in GNOME's list and the user has not agreed to it, and again after
// removeBinding has reset it.
HotkeyStatus needsConsent()
{
    return {HotkeyStatus::State::needsUser,
            {},
            QStringLiteral("Pelorin can add its shortcut to GNOME Settings \u2192 Keyboard "
                           "\u2192 Custom Shortcuts: one entry of its own, which Reset takes out "
                           "again.")};
}

// gsettings' own words, for the log and Settings: its first line is the reason.
QString firstLine(const QString &text)
{
    return text.trimmed().section(u'\n', 0, 0);
}

} // namespace

// command_ is built from the member because the parameter has been moved from by then, so
// programPath_ must be declared before command_. It stays empty when the path cannot be written as
// a command, which bind() checks before anything is written.
GnomeKeybindingHotkeyService::GnomeKeybindingHotkeyService(QString programPath,
                                                           QProcessEnvironment environment,
                                                           QObject *parent)
    : QObject(parent)
    , programPath_(std::move(programPath))
    , environment_(std::move(environment))
    , command_(Keybindings::toggleCommand(programPath_))
{
    // gsettings is searched for on the PATH of the environment it will later run in. When it is
    // not found the name stays empty, and gsettings() answers each call with an error.
    gsettingsProgram_ = QStandardPaths::findExecutable(
        QStringLiteral("gsettings"),
        environment_.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts));
}

GnomeKeybindingHotkeyService::~GnomeKeybindingHotkeyService()
{
    // A process still running would report to a half-destroyed object while it is deleted.
    for (QProcess *process : findChildren<QProcess *>()) {
        // Deleting a running QProcess ends it and can emit finished, so the connections to this
        // object have to go first.
        process->disconnect(this);
        delete process;
    }
}

std::optional<HotkeyHandlerRef>
GnomeKeybindingHotkeyService::installPressedHandler(PressedHandler handler)
{
    // Handlers and hotkeys draw their references from the same counter, so a number handed out for
    // one is not also given to the other.
    const HotkeyHandlerRef reference = nextReference_++;
    handlers_.emplace(reference, std::move(handler));
    return reference;
}

void GnomeKeybindingHotkeyService::removeHandler(HotkeyHandlerRef handler)
{
    handlers_.erase(handler);
}

// Returns the reference before anything is known about the binding: the step that bind() queues
// runs later from the event loop, and its outcome arrives through the status handler. A key that
// GNOME's notation cannot name fails here at once, with nothing stored.
std::optional<HotkeyRef> GnomeKeybindingHotkeyService::registerHotkey(quint32 keyCode,
                                                                      quint32 carbonModifiers,
                                                                      HotkeyIdentifier)
{
    const QString accelerator =
        ShortcutNotation::gnomeAccelerator(HotkeyCombo{keyCode, carbonModifiers});
    if (accelerator.isEmpty()) {
        LOG_ERROR(Log::hotkey(),
                  QStringLiteral("GNOME's shortcuts have no name for key code %1").arg(keyCode));
        return std::nullopt;
    }
    const HotkeyRef reference = nextReference_++;
    registrations_.emplace(reference, Registration{accelerator, {}});
    // Registering alone is not consent. If the entry is already in the list it is brought up to
    // date, otherwise the status becomes needsUser until bindOnRequest is called.
    bind(reference, false);
    return reference;
}

// Only the registration is forgotten; the entry in GNOME's settings stays until removeBinding. A
// queued bind for this reference then finds no registration and ends without touching the
// settings.
void GnomeKeybindingHotkeyService::unregisterHotkey(HotkeyRef hotkey)
{
    registrations_.erase(hotkey);
}

HotkeyRoute GnomeKeybindingHotkeyService::route() const
{
    HotkeyRoute route;
    route.kind = HotkeyRoute::Kind::desktopKeybinding;
    route.name = QStringLiteral("GNOME's custom shortcuts");
    route.heldText =
        QStringLiteral("Set in GNOME Settings \u2192 Keyboard \u2192 Custom Shortcuts");
    route.canBindOnRequest = true;
    return route;
}

// A reference that is unknown or already unregistered reads as refused, with no holder and no
// detail.
HotkeyStatus GnomeKeybindingHotkeyService::status(HotkeyRef hotkey) const
{
    const auto registration = registrations_.find(hotkey);
    if (registration == registrations_.end())
        return {HotkeyStatus::State::refused, {}, {}};
    return registration->second.status;
}

void GnomeKeybindingHotkeyService::setStatusHandler(StatusHandler handler)
{
    statusHandler_ = std::move(handler);
}

// The call itself stands for the user's agreement, so the queued bind may add the entry to GNOME's
// list.
void GnomeKeybindingHotkeyService::bindOnRequest(HotkeyRef hotkey)
{
    if (registrations_.count(hotkey) != 0)
        bind(hotkey, true);
}

// Drops a result for a hotkey unregistered in the meantime, and stays silent when nothing changed,
// so binding again with the same outcome does not notify twice.
void GnomeKeybindingHotkeyService::setStatus(HotkeyRef hotkey, HotkeyStatus status)
{
    const auto registration = registrations_.find(hotkey);
    if (registration == registrations_.end() || registration->second.status == status)
        return;
    // Stored before the handler is called, so that status() already gives the new value inside it.
    // The iterator is not used afterwards, because the handler may unregister this hotkey.
    registration->second.status = status;
    if (statusHandler_)
        statusHandler_(hotkey, status);
}

// running_ stays true from the first queued step until runNext finds the queue empty. Steps added
// meanwhile are only appended; scheduling runNext again for them would let two steps interleave.
void GnomeKeybindingHotkeyService::enqueue(Step step)
{
    steps_.push_back(std::move(step));
    // Steps start from the event loop, so that no status is told inside the caller.
    if (!running_) {
        running_ = true;
        QTimer::singleShot(0, this, &GnomeKeybindingHotkeyService::runNext);
    }
}

// Each step must call its done callback exactly once on every path. Without the call the queue
// stops for good, and a second call would start another step alongside the next one.
void GnomeKeybindingHotkeyService::runNext()
{
    if (steps_.empty()) {
        running_ = false;
        return;
    }
    // The step is taken off the queue before it runs, since it may cause another to be queued. It
    // is destroyed when this function returns, while its gsettings calls may still be running, so
    // their callbacks must capture what they need by value.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    // One change at a time: each reads the list afresh, so none writes back a stale one.
    step([this] { QTimer::singleShot(0, this, &GnomeKeybindingHotkeyService::runNext); });
}

// Runs one gsettings command and passes the outcome to the callback once. The answer normally
// comes later from the event loop, but when the program was not found it comes before this
// function returns, so callers must not rely on code after the call running first.
void GnomeKeybindingHotkeyService::gsettings(const QStringList &arguments,
                                             std::function<void(const Result &)> then)
{
    if (gsettingsProgram_.isEmpty()) {
        then({false, {}, QStringLiteral("gsettings is not installed")});
        return;
    }
    // Answers once: the process ends, fails to start, or runs past its deadline.
    struct Run {
        // Shared by the signal handlers and the deadline timer, which outlive this function. An
        // empty callback means the answer has been given.
        std::function<void(const Result &)> then;
        bool expired = false;
    };
    auto run = std::make_shared<Run>(Run{std::move(then)});
    auto *process = new QProcess(this);
    const auto answer = [process, run](const Result &result) {
        if (!run->then)
            return;
        // The callback is taken out before it is called, so a later signal from the same process
        // finds nothing to call. The process is released with deleteLater because this runs inside
        // one of its own signals.
        const auto then = std::move(run->then);
        run->then = nullptr;
        process->deleteLater();
        then(result);
    };
    connect(process, &QProcess::errorOccurred, this, [process, answer](QProcess::ProcessError e) {
        // Only a failed start is answered here, because no finished signal follows it. After a
        // crash or a kill finished does arrive, and the answer is given there.
        if (e == QProcess::FailedToStart)
            answer(
                {false, {}, QStringLiteral("gsettings did not start: ") + process->errorString()});
    });
    connect(process, &QProcess::finished, this,
            [process, run, answer](int code, QProcess::ExitStatus exit) {
                // A process killed at the deadline also ends as a crash, so the flag is what tells
                // a timeout from other failures and gives it its own message.
                if (run->expired) {
                    answer({false, {}, QStringLiteral("gsettings did not answer in time")});
                    return;
                }
                answer({exit == QProcess::NormalExit && code == 0,
                        QString::fromUtf8(process->readAllStandardOutput()),
                        firstLine(QString::fromLocal8Bit(process->readAllStandardError()))});
            });
    // As a child of the process the timer is deleted with it, so an early answer needs no separate
    // stop. The timer only kills; the answer itself still comes through finished.
    auto *deadline = new QTimer(process);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, process, [process, run] {
        run->expired = true;
        process->kill();
    });
    deadline->start(commandMilliseconds);
    process->setProcessEnvironment(environment_);
    process->start(gsettingsProgram_, arguments);
}

// Makes two reads in a row, the path list and then the service's own entry, and passes on either
// both results or an error text. If the list cannot be understood it stops here, since writeEntry
// and removeBinding write the whole list back and would lose what was not parsed.
void GnomeKeybindingHotkeyService::readEntries(
    std::function<void(const std::optional<Entries> &, const QString &)> then)
{
    gsettings(
        {QStringLiteral("get"), QLatin1String(Keybindings::listSchema),
         QLatin1String(Keybindings::listKey)},
        [this, then](const Result &list) {
            if (!list.ok) {
                then(std::nullopt,
                     QStringLiteral("GNOME's custom shortcuts cannot be read: ") + list.error);
                return;
            }
            const std::optional<QStringList> paths = Keybindings::parsePathList(list.output);
            if (!paths) {
                then(std::nullopt,
                     QStringLiteral("GNOME's list of custom shortcuts holds a value Pelorin "
                                    "does not change: ") +
                         list.output.trimmed());
                return;
            }
            // Our entry as it stands, in the entries' own schema, without which nothing can be
            // written.
            gsettings({QStringLiteral("list-recursively"), ourEntry()}, [then, paths](
                                                                            const Result &entry) {
                if (!entry.ok) {
                    then(std::nullopt, QStringLiteral("GNOME's custom shortcuts cannot "
                                                      "be written: ") +
                                           entry.error);
                    return;
                }
                // The second field says whether the list names our path. Values can exist in the
                // entry without that, so listing and values are kept apart.
                Entries entries{*paths, paths->contains(QLatin1String(Keybindings::ourPath)), {}};
                for (const Keybindings::Setting &setting : Keybindings::parseListing(entry.output))
                    entries.ourValues.insert(
                        setting.key,
                        Keybindings::parseStrings(setting.value).value_or(QStringList()).value(0));
                // A value that is not a string is stored as an empty one, so it differs from what
                // writeEntry wants and is written again.
                then(entries, {});
            });
        });
}

// Checks the other custom shortcuts one at a time, calling itself with one path fewer after each
// answer, then goes on to GNOME's built-in shortcuts. With two foreign paths that makes two reads
// before findBuiltInHolder starts.
void GnomeKeybindingHotkeyService::findHolder(
    const QString &accelerator, const QStringList &paths,
    std::function<void(const std::optional<Holder> &holder)> then)
{
    QStringList others = paths;
    // Our own entry must not count as a holder, or a combination that is already bound would be
    // refused as taken by itself.
    others.removeAll(QLatin1String(Keybindings::ourPath));
    if (others.isEmpty()) {
        findBuiltInHolder(accelerator, Keybindings::builtInSchemas(), std::move(then));
        return;
    }
    const QString path = others.takeFirst();
    gsettings(
        {QStringLiteral("list-recursively"), QLatin1String(Keybindings::entrySchema) + u':' + path},
        [this, accelerator, others, then](const Result &entry) {
            QString name;
            bool taken = false;
            // The whole entry is read before deciding, because the name may be listed after the
            // binding. An entry that cannot be read yields no settings and so holds nothing.
            for (const Keybindings::Setting &setting :
                 Keybindings::parseListing(entry.ok ? entry.output : QString())) {
                const QStringList value =
                    Keybindings::parseStrings(setting.value).value_or(QStringList());
                if (setting.key == u"name")
                    name = value.value(0);
                else if (setting.key == u"binding")
                    taken = Keybindings::sameAccelerator(value.value(0), accelerator);
            }
            if (taken) {
                const QString holder = name.isEmpty() ? QStringLiteral("a custom shortcut") : name;
                then(Holder{holder, QStringLiteral("Your custom shortcut \u201c%1\u201d in "
                                                   "GNOME Settings uses this combination")
                                        .arg(holder)});
                return;
            }
            findHolder(accelerator, others, then);
        });
}

// Reads one schema per call and passes the remaining ones on, ending with no holder once the list
// is empty. The first match stops the search, so the user sees one holder even if several exist.
void GnomeKeybindingHotkeyService::findBuiltInHolder(
    const QString &accelerator, QStringList schemas,
    std::function<void(const std::optional<Holder> &holder)> then)
{
    if (schemas.isEmpty()) {
        then(std::nullopt);
        return;
    }
    const QString schema = schemas.takeFirst();
    gsettings({QStringLiteral("list-recursively"), schema}, [this, accelerator, schemas, schema,
                                                             then](const Result &listed) {
        // A desktop without this schema holds none of its shortcuts.
        for (const Keybindings::Setting &setting :
             Keybindings::parseListing(listed.ok ? listed.output : QString())) {
            const std::optional<QStringList> bindings = Keybindings::parseStrings(setting.value);
            // Values that are not strings, such as booleans, are passed over. The media keys
            // schema also contains the list of custom entries, which holds paths rather than
            // accelerators and was already covered by findHolder.
            if (!bindings || setting.key == QLatin1String(Keybindings::listKey) ||
                std::none_of(bindings->cbegin(), bindings->cend(), [&](const QString &binding) {
                    return Keybindings::sameAccelerator(binding, accelerator);
                }))
                continue;
            // Named as GNOME Settings' list describes it, else by its key.
            gsettings({QStringLiteral("describe"), schema, setting.key},
                      [key = setting.key, then](const Result &described) {
                          // The description becomes a quoted name inside a sentence, so "Switch
                          // windows." loses its full stop. The key stands in when the description
                          // fails or is empty.
                          QString summary = described.ok ? firstLine(described.output) : key;
                          if (summary.endsWith(u'.'))
                              summary.chop(1);
                          if (summary.isEmpty())
                              summary = key;
                          then(Holder{summary, QStringLiteral("GNOME uses this combination for "
                                                              "\u201c%1\u201d")
                                                   .arg(summary)});
                      });
            // The describe callback answers from here on; going on to the next schema as well
            // would call back twice.
            return;
        }
        findBuiltInHolder(accelerator, schemas, then);
    });
}

// Builds the list of writes by comparing wanted values with those read in the same step. A first
// binding takes four: command, name, binding and the path list. If only the combination changed,
// just the binding is written, and if nothing changed the list is empty and counts as success.
// command_ must hold a value, which bind() has checked.
void GnomeKeybindingHotkeyService::writeEntry(const QString &accelerator, const Entries &entries,
                                              std::function<void(const QString &error)> then)
{
    // The entry is complete before its path joins the list, so gsd-media-keys never reads half
    // of it; its binding goes last, so the keys run the new command at once. What already holds
    // its value is left alone: each write makes gsd-media-keys take the keys again.
    QList<QStringList> writes;
    const std::pair<const char *, QString> values[] = {
        {"command", *command_}, {"name", QLatin1String(entryName)}, {"binding", accelerator}};
    for (const auto &[key, value] : values) {
        // An entry that is not in the list is written in full, whatever values were found in it.
        if (!entries.ours || entries.ourValues.value(QLatin1String(key)) != value)
            writes << QStringList{QStringLiteral("set"), ourEntry(), QLatin1String(key),
                                  Keybindings::printString(value)};
    }
    if (!entries.ours)
        writes << QStringList{QStringLiteral("set"), QLatin1String(Keybindings::listSchema),
                              QLatin1String(Keybindings::listKey),
                              Keybindings::printPathList(Keybindings::withPath(
                                  entries.paths, QLatin1String(Keybindings::ourPath)))};
    writeInTurn(writes, std::move(then));
}

// Runs the writes strictly in order and stops at the first failure, leaving earlier ones in place.
// For a new entry the path list comes last, so a failure before it leaves the entry unlisted.
void GnomeKeybindingHotkeyService::writeInTurn(QList<QStringList> writes,
                                               std::function<void(const QString &error)> then)
{
    if (writes.isEmpty()) {
        // An empty text means success to finishWriting. The failure text below has a fixed
        // beginning, so it is never empty even when gsettings gave no reason.
        then({});
        return;
    }
    const QStringList write = writes.takeFirst();
    gsettings(write, [this, writes, then](const Result &written) {
        if (written.ok)
            writeInTurn(writes, then);
        else
            then(QStringLiteral("GNOME's custom shortcut was not written: ") + written.error);
    });
}

void GnomeKeybindingHotkeyService::bind(HotkeyRef hotkey, bool consented)
{
    enqueue([this, hotkey, consented](std::function<void()> done) {
        // Looked up when the step runs, not when it was queued, because the hotkey may have been
        // unregistered while waiting.
        const auto registration = registrations_.find(hotkey);
        if (registration == registrations_.end()) {
            done();
            return;
        }
        if (!command_) {
            setStatus(hotkey, unavailable(QStringLiteral("Pelorin's path cannot be a GNOME "
                                                         "shortcut's command: ") +
                                          programPath_));
            done();
            return;
        }
        // The accelerator is copied into the callback, since the registration may be erased before
        // gsettings answers.
        readEntries([this, hotkey, consented, accelerator = registration->second.accelerator,
                     done](const std::optional<Entries> &entries, const QString &error) {
            if (!entries) {
                LOG_ERROR(Log::hotkey(), error);
                setStatus(hotkey, unavailable(error));
                done();
                return;
            }
            bindUnlessHeld(hotkey, consented, accelerator, *entries, done);
        });
    });
}

// Decides between three outcomes: refused with the holder's name, needsUser, or writing. Consent
// matters only while our path is missing from the list; once it is there, a new combination
// replaces the old one without asking again.
void GnomeKeybindingHotkeyService::bindUnlessHeld(HotkeyRef hotkey, bool consented,
                                                  const QString &accelerator,
                                                  const Entries &entries,
                                                  std::function<void()> done)
{
    // Checked before the user is asked: agreeing to a shortcut that can never fire helps no one.
    findHolder(
        accelerator, entries.paths,
        [this, hotkey, consented, accelerator, entries, done](const std::optional<Holder> &holder) {
            if (holder) {
                setStatus(hotkey, {HotkeyStatus::State::refused, holder->name, holder->detail});
                done();
            } else if (!entries.ours && !consented) {
                setStatus(hotkey, needsConsent());
                done();
            } else {
                writeEntry(accelerator, entries,
                           [this, hotkey, accelerator, done](const QString &error) {
                               finishWriting(hotkey, accelerator, error);
                               done();
                           });
            }
        });
}

void GnomeKeybindingHotkeyService::finishWriting(HotkeyRef hotkey, const QString &accelerator,
                                                 const QString &error)
{
    if (!error.isEmpty()) {
        LOG_ERROR(Log::hotkey(), error);
        setStatus(hotkey, unavailable(error));
        return;
    }
    LOG_INFO(Log::hotkey(),
             QStringLiteral("GNOME's custom shortcut %1 runs %2").arg(accelerator, *command_));
    setStatus(hotkey, {HotkeyStatus::State::live, {}, {}});
}

// Takes the path out of GNOME's list, then resets the entry's values, and reports through
// bindingRemoved on every path. It shares the queue with bind(), so it cannot run in the middle of
// a write, and a plain registration handled afterwards has to ask for consent again.
void GnomeKeybindingHotkeyService::removeBinding()
{
    enqueue([this](std::function<void()> done) {
        readEntries([this, done](const std::optional<Entries> &entries, const QString &error) {
            if (!entries) {
                emit bindingRemoved(false, error);
                done();
                return;
            }
            // Held as a copyable callback because it is needed both at once and after the list has
            // been written.
            const auto reset = [this, done] {
                gsettings({QStringLiteral("reset-recursively"), ourEntry()},
                          [this, done](const Result &reset) {
                              if (reset.ok) {
                                  // A status handler may register or unregister.
                                  std::vector<HotkeyRef> hotkeys;
                                  for (const auto &[hotkey, registration] : registrations_)
                                      hotkeys.push_back(hotkey);
                                  // Works on the copied references; if a handler unregisters one
                                  // of them during the loop, setStatus finds no registration and
                                  // skips it.
                                  for (const HotkeyRef hotkey : hotkeys)
                                      setStatus(hotkey, needsConsent());
                              }
                              emit bindingRemoved(reset.ok, reset.error);
                              done();
                          });
            };
            // Values may remain in an entry the list does not name, for example after a first
            // write that failed partway, so the reset runs even then.
            if (!entries->ours) {
                reset();
                return;
            }
            // Out of the list first: gsd-media-keys lets go of the keys at once.
            gsettings({QStringLiteral("set"), QLatin1String(Keybindings::listSchema),
                       QLatin1String(Keybindings::listKey),
                       Keybindings::printPathList(Keybindings::withoutPath(
                           entries->paths, QLatin1String(Keybindings::ourPath)))},
                      [this, done, reset](const Result &listed) {
                          // If the list could not be changed the entry is still in use, so its
                          // values are left as they are and the hotkeys keep their status.
                          if (!listed.ok) {
                              emit bindingRemoved(false, listed.error);
                              done();
                              return;
                          }
                          reset();
                      });
        });
    });
}

} // namespace pelorin
