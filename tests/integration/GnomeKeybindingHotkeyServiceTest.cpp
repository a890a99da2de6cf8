// GNOME's custom shortcut of ours, written through the real gsettings into a settings key file of
// the test's own; and in a headless GNOME Shell with gsd-media-keys, run by its keys.
#include "platform/linux/wayland/GnomeKeybindingHotkeyService.h"
#include "core/hotkey/HotkeyCombo.h"
#include "platform/linux/wayland/GnomeCustomKeybindings.h"
#include "support/HeadlessGnomeShell.h"
#include "support/MutterKeyboard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace pelorin {

// Drives the GNOME shortcut service against the real gsettings and checks what ends up in the
// settings, and in a second fixture also what the keys do in a running shell. A test attaches a
// StatusLog before it registers a hotkey, because the answers arrive later through the event loop;
// the usual path is needsUser, bindOnRequest, live, then removeBinding. Settings reads and writes
// the same store from outside the service, playing the user and serving as an independent witness.
// Where gsettings, its schemas or the shell's programs are not installed, the fixtures skip
// instead of failing.
void PrintTo(const HotkeyStatus &status, std::ostream *out)
{
    // Indexed by the state's integer value, so the order has to follow HotkeyStatus::State, and a
    // state added there needs its name at the same position here.
    static const char *const names[] = {"pending", "live", "refused", "unavailable", "needsUser"};
    *out << names[int(status.state)] << " holder=\"" << status.holder.toStdString()
         << "\" detail=\"" << status.detail.toStdString() << '"';
}

namespace {

namespace Keybindings = GnomeCustomKeybindings;
using namespace CarbonModifier;
using State = HotkeyStatus::State;
using test::HeadlessGnomeShell;
using test::MutterKeyboard;

// Key codes as registerHotkey takes them, not the key symbols that the shell test types: space is
// 49 here and 0x20 there.
constexpr quint32 spaceKey = 49, kKey = 40, tabKey = 48;
const QString folder = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/"
                                      "custom-keybindings/");
// These two paths play the user's own entries. The service's path comes from its own constant, so
// the tests follow if that changes.
const QString custom0 = folder + QStringLiteral("custom0/");
const QString custom1 = folder + QStringLiteral("custom1/");
const QString ours = QLatin1String(Keybindings::ourPath);

// Runs in the test process's own environment. Listing the keys needs both the program and the
// installed schema, so one call answers for the two.
bool hasGsettingsAndSchemas()
{
    QProcess process;
    process.start(QStringLiteral("gsettings"),
                  {QStringLiteral("list-keys"), QLatin1String(Keybindings::entrySchema)});
    // waitForFinished is false when gsettings could not start or still runs after five seconds, so
    // the exit code counts only for a run that ended.
    return process.waitForFinished(5'000) && process.exitCode() == 0;
}

// gsettings as a user at a terminal would run it, on the same settings as the service.
class Settings {
public:
    explicit Settings(QProcessEnvironment environment)
        : environment_(std::move(environment))
    {
    }

    // Gives the trimmed standard output and nothing else: a call that fails shows up as an empty
    // or unexpected text in the caller's comparison, not as an error here.
    QString run(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.start(QStringLiteral("gsettings"), arguments);
        process.waitForFinished(5'000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    QString list() const
    {
        return run({QStringLiteral("get"), QLatin1String(Keybindings::listSchema),
                    QLatin1String(Keybindings::listKey)});
    }
    // A list that cannot be parsed comes back empty, just like a list without entries; use list()
    // where the difference matters.
    QStringList paths() const { return Keybindings::parsePathList(list()).value_or(QStringList()); }
    // Every key of an entry, as `gsettings list-recursively` prints them.
    QString entry(const QString &path) const
    {
        // The whole printout serves as a snapshot: taken before and after the service's work, it
        // shows a change to any key of the user's entry.
        return run({QStringLiteral("list-recursively"),
                    QLatin1String(Keybindings::entrySchema) + u':' + path});
    }
    QString value(const QString &path, const char *key) const
    {
        // gsettings prints a string in quotes, such as 'Pelorin'; parsing takes them off and the
        // first string is the value. Output that cannot be parsed gives an empty string, which
        // compares equal to QString().
        return Keybindings::parseStrings(
                   run({QStringLiteral("get"),
                        QLatin1String(Keybindings::entrySchema) + u':' + path, QLatin1String(key)}))
            .value_or(QStringList())
            .value(0);
    }
    // Writes the entry's keys but does not list its path; that takes setPaths, and one test
    // depends on an entry that stays unlisted. The binding goes last, so that when new keys take
    // effect in a running session the command behind them is already written.
    void addEntry(const QString &path, const QString &name, const QString &binding,
                  const QString &command = QStringLiteral("true")) const
    {
        const QString schema = QLatin1String(Keybindings::entrySchema) + u':' + path;
        run({QStringLiteral("set"), schema, QStringLiteral("name"),
             Keybindings::printString(name)});
        run({QStringLiteral("set"), schema, QStringLiteral("command"),
             Keybindings::printString(command)});
        run({QStringLiteral("set"), schema, QStringLiteral("binding"),
             Keybindings::printString(binding)});
    }
    // Replaces the whole list in the order given, so the paths to be kept must be passed again.
    void setPaths(const QStringList &paths) const
    {
        run({QStringLiteral("set"), QLatin1String(Keybindings::listSchema),
             QLatin1String(Keybindings::listKey), Keybindings::printPathList(paths)});
    }

private:
    QProcessEnvironment environment_;
};

// Every status the service told, in order.
struct StatusLog {
    // The handler holds a pointer to this log, so the log must stay where it is, neither copied
    // nor moved, while the service can still tell a status.
    explicit StatusLog(HotkeyService &service)
    {
        service.setStatusHandler([this](HotkeyRef hotkey, const HotkeyStatus &status) {
            told.push_back({hotkey, status});
        });
    }
    // Waits for the registration's next status after the `seen` already told.
    std::optional<HotkeyStatus> next(HotkeyRef hotkey)
    {
        // Reading moves forward only, and statuses of other hotkeys passed on the way are dropped.
        // With A needsUser, B live, A live told, next(A) returns the first and sets seen to 1;
        // another next(A) skips B, returns the third and sets seen to 3, after which next(B) finds
        // nothing. Without a match, seen stays put.
        const auto find = [&]() -> std::optional<HotkeyStatus> {
            for (std::size_t i = seen; i < told.size(); ++i) {
                if (told[i].first == hotkey) {
                    seen = i + 1;
                    return told[i].second;
                }
            }
            return std::nullopt;
        };
        std::optional<HotkeyStatus> found;
        // Waiting runs the event loop, which the service needs to get its answers. The result is
        // kept from inside the condition because a successful find moves seen; calling it again
        // would look for the status after this one.
        if (!QTest::qWaitFor([&] { return (found = find()).has_value(); }, 10'000))
            return std::nullopt;
        return found;
    }
    // Also read directly, to check that nothing was told before the event loop ran.
    std::vector<std::pair<HotkeyRef, HotkeyStatus>> told;
    std::size_t seen = 0;
};

class GnomeKeybindingSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasGsettingsAndSchemas())
            GTEST_SKIP() << "needs gsettings and gnome-settings-daemon's schemas";
        ASSERT_TRUE(home.isValid());
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        // The keyfile backend stores its values in glib-2.0/settings/keyfile below
        // XDG_CONFIG_HOME, which is the file keyFile() reads. Without these variables the tests
        // could change the settings of whoever runs them.
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    }

    // Compared as raw bytes, so a write to any key shows, not just to those a test thinks of. A
    // file that does not exist yet reads as empty.
    QByteArray keyFile() const
    {
        QFile file(home.filePath(QStringLiteral("config/glib-2.0/settings/keyfile")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A new service per call stands for a new start of the program. The default path has a space
    // in it, so the command it writes has to be quoted.
    std::unique_ptr<GnomeKeybindingHotkeyService>
    service(const QString &program = QStringLiteral("/opt/My Apps/pelorin"))
    {
        return std::make_unique<GnomeKeybindingHotkeyService>(program, environment);
    }

    // gsettings on the test's key file.
    Settings settings() const { return Settings(environment); }

    QTemporaryDir home;
    // Starts from the system's environment, since PATH and the data directories are needed to find
    // gsettings and its schemas.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(GnomeKeybindingSettingsTest, NamesItsRoute)
{
    const HotkeyRoute route = service()->route();
    EXPECT_EQ(route.kind, HotkeyRoute::Kind::desktopKeybinding);
    EXPECT_EQ(route.name, u"GNOME's custom shortcuts");
    EXPECT_EQ(route.heldText, u"Set in GNOME Settings \u2192 Keyboard \u2192 Custom Shortcuts");
    EXPECT_TRUE(route.canBindOnRequest);
}

TEST_F(GnomeKeybindingSettingsTest, WritesItsOneEntryOnceTheUserAgreesAndKeepsItUntilRemoved)
{
    settings().addEntry(custom1, QStringLiteral("Terminal"), QStringLiteral("<Control><Alt>t"));
    settings().addEntry(custom0, QStringLiteral("Files"), QStringLiteral("<Super>e"),
                        QStringLiteral("nautilus --new-window"));
    // The order is deliberately not the sorted one: a service that sorted the list or rebuilt it
    // would fail the later comparison with custom1, custom0, ours.
    settings().setPaths({custom1, custom0});
    const QString users[] = {settings().entry(custom1), settings().entry(custom0)};
    const QByteArray untouched = keyFile();

    // Not yet agreed: the user is asked, and nothing is written.
    auto first = service();
    StatusLog log(*first);
    const std::optional<HotkeyRef> hotkey =
        first->registerHotkey(spaceKey, control | option, {0x504C524E, 1});
    ASSERT_TRUE(hotkey);
    // Until registerHotkey returns, the caller has no reference to match a status with, so the
    // first one must come afterwards.
    EXPECT_TRUE(log.told.empty()) << "told inside registerHotkey";
    EXPECT_EQ(first->status(*hotkey).state, State::pending);
    const std::optional<HotkeyStatus> asked = log.next(*hotkey);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->state, State::needsUser) << testing::PrintToString(*asked);
    EXPECT_EQ(asked->detail,
              u"Pelorin can add its shortcut to GNOME Settings \u2192 Keyboard \u2192 Custom "
              u"Shortcuts: one entry of its own, which Reset takes out again.");
    EXPECT_EQ(keyFile(), untouched);

    // Agreed: our entry, at our own path, after the user's.
    first->bindOnRequest(*hotkey);
    EXPECT_EQ(log.next(*hotkey).value_or(HotkeyStatus()).state, State::live);
    EXPECT_EQ(settings().paths(), (QStringList{custom1, custom0, ours}));
    EXPECT_EQ(settings().value(ours, "name"), u"Pelorin");
    // The quotes enclose the path alone; inside them, --toggle would become part of the program's
    // name.
    EXPECT_EQ(settings().value(ours, "command"), u"'/opt/My Apps/pelorin' --toggle");
    EXPECT_EQ(settings().value(ours, "binding"), u"<Control><Alt>space");
    EXPECT_EQ(settings().entry(custom1), users[0]);
    EXPECT_EQ(settings().entry(custom0), users[1]);

    // Unregistering (recording a combination, quitting) leaves the shortcut.
    const QByteArray bound = keyFile();
    first->unregisterHotkey(*hotkey);
    first.reset();
    EXPECT_EQ(keyFile(), bound);

    // Started again, from another place, with another combination: the entry follows at once.
    auto again = service(QStringLiteral("/usr/bin/pelorin"));
    StatusLog againLog(*again);
    const std::optional<HotkeyRef> rebound =
        again->registerHotkey(kKey, control | option | shift, {0x504C524E, 1});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(againLog.next(*rebound).value_or(HotkeyStatus()).state, State::live);
    EXPECT_EQ(settings().value(ours, "binding"), u"<Control><Alt><Shift>k");
    EXPECT_EQ(settings().value(ours, "command"), u"'/usr/bin/pelorin' --toggle");
    EXPECT_EQ(settings().paths(), (QStringList{custom1, custom0, ours}));

    // Started once more as it is: nothing to write.
    const QByteArray current = keyFile();
    {
        // Scoped so that the service is gone before the key file is compared: a write while it
        // shuts down would show too.
        auto same = service(QStringLiteral("/usr/bin/pelorin"));
        StatusLog sameLog(*same);
        const std::optional<HotkeyRef> unchanged =
            same->registerHotkey(kKey, control | option | shift, {0x504C524E, 1});
        ASSERT_TRUE(unchanged);
        EXPECT_EQ(sameLog.next(*unchanged).value_or(HotkeyStatus()).state, State::live);
    }
    EXPECT_EQ(keyFile(), current);

    // Removed: ours alone goes, and the registration needs the user again.
    QSignalSpy removed(again.get(), &GnomeKeybindingHotkeyService::bindingRemoved);
    again->removeBinding();
    ASSERT_TRUE(removed.wait(10'000));
    EXPECT_TRUE(removed.at(0).at(0).toBool()) << removed.at(0).at(1).toString().toStdString();
    EXPECT_EQ(settings().paths(), (QStringList{custom1, custom0}));
    // An empty binding shows that the entry's own keys were cleared as well, not just its path
    // taken off the list.
    EXPECT_EQ(settings().value(ours, "binding"), QString());
    EXPECT_EQ(settings().entry(custom1), users[0]);
    EXPECT_EQ(settings().entry(custom0), users[1]);
    EXPECT_EQ(againLog.next(*rebound).value_or(HotkeyStatus()).state, State::needsUser);
}

TEST_F(GnomeKeybindingSettingsTest, RefusesACombinationGnomeOrTheUserHoldsAndWritesNothing)
{
    // Primary is another name for Control here, while the service itself writes this combination
    // as <Control><Alt>space. The conflict is found only if bindings are compared by meaning, not
    // by their text.
    settings().addEntry(custom0, QStringLiteral("My terminal"),
                        QStringLiteral("<Primary><Alt>space"));
    settings().addEntry(custom1, QStringLiteral("Not listed"), QStringLiteral("<Control><Alt>k"));
    settings().setPaths({custom0});
    // The cases share one key file, and the live one writes our entry. It therefore comes last:
    // after it, a free combination would go live at once, without the needsUser that the loop
    // expects.
    const struct {
        const char *what;
        HotkeyCombo combo;
        State state;
        // Compared whole with the status's holder and, for a refusal, also looked for in the
        // detail shown to the user. Empty where nobody holds the combination.
        const char *holder;
    } cases[] = {
        {"a custom shortcut of the user's",
         {spaceKey, control | option},
         State::refused,
         "My terminal"},
        {"GNOME's window switcher", {tabKey, option}, State::refused, "Switch applications"},
        {"the shell's overview",
         {1, command},
         State::refused,
         "Keybinding to open the Activities Overview"},
        {"an entry GNOME no longer lists holds nothing", {kKey, control | option}, State::live, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = keyFile();
        auto hotkeys = service();
        StatusLog log(*hotkeys);
        const std::optional<HotkeyRef> hotkey =
            hotkeys->registerHotkey(c.combo.keyCode, c.combo.carbonModifiers, {0x504C524E, 1});
        ASSERT_TRUE(hotkey);
        // Held: refused before the user is asked.
        HotkeyStatus told = log.next(*hotkey).value_or(HotkeyStatus());
        // A free combination still needs the user's consent first, so live is reached in two
        // steps.
        if (c.state == State::live) {
            ASSERT_EQ(told.state, State::needsUser) << testing::PrintToString(told);
            hotkeys->bindOnRequest(*hotkey);
            told = log.next(*hotkey).value_or(HotkeyStatus());
        }
        EXPECT_EQ(told.state, c.state) << testing::PrintToString(told);
        EXPECT_EQ(told.holder, QLatin1String(c.holder));
        if (c.state == State::refused) {
            EXPECT_TRUE(told.detail.contains(QLatin1String(c.holder)));
            // Asked anyway, it still writes nothing; changes go one at a time, so a later
            // registration's answer comes once the request is done.
            hotkeys->bindOnRequest(*hotkey);
            const std::optional<HotkeyRef> later =
                hotkeys->registerHotkey(c.combo.keyCode, c.combo.carbonModifiers, {0x504C524E, 1});
            ASSERT_TRUE(later);
            EXPECT_EQ(log.next(*later).value_or(HotkeyStatus()).state, State::refused);
            EXPECT_EQ(keyFile(), before);
        }
    }
}

TEST_F(GnomeKeybindingSettingsTest, LeavesAListItCannotReadAsItWas)
{
    // Lists that gsettings can read but the service must not accept: a path with a space, a bad
    // path behind a good one, and a letter outside ASCII. Taking such a list for an empty one
    // would replace the user's paths with ours alone.
    for (const char *list : {"['/a b/']", "['/org/custom0/', '/../evil/']", "['caf\xc3\xa9/']"}) {
        SCOPED_TRACE(list);
        // Written in the backend's own form, with the settings path as the group and the list as
        // GVariant text, so the bytes on disk are known exactly.
        const QByteArray written = "[org/gnome/settings-daemon/plugins/media-keys]\n"
                                   "custom-keybindings=" +
                                   QByteArray(list) + "\n";
        QDir().mkpath(home.filePath(QStringLiteral("config/glib-2.0/settings")));
        QFile file(home.filePath(QStringLiteral("config/glib-2.0/settings/keyfile")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(written);
        file.close();
        // Guards the test itself: had gsettings ignored the handmade file, it would print the
        // empty list, and the checks below would say nothing about unreadable ones.
        ASSERT_NE(settings().list(), u"@as []") << "gsettings did not read the list";

        auto hotkeys = service();
        StatusLog log(*hotkeys);
        const std::optional<HotkeyRef> hotkey =
            hotkeys->registerHotkey(spaceKey, control | option, {0x504C524E, 1});
        ASSERT_TRUE(hotkey);
        hotkeys->bindOnRequest(*hotkey);
        const HotkeyStatus told = log.next(*hotkey).value_or(HotkeyStatus());
        EXPECT_EQ(told.state, State::unavailable) << testing::PrintToString(told);
        QSignalSpy removed(hotkeys.get(), &GnomeKeybindingHotkeyService::bindingRemoved);
        hotkeys->removeBinding();
        ASSERT_TRUE(removed.wait(10'000));
        EXPECT_FALSE(removed.at(0).at(0).toBool());
        // Changes go one at a time, so once the removal has answered, the earlier bind request is
        // done too, and this is the state it left behind.
        EXPECT_EQ(hotkeys->status(*hotkey).state, State::unavailable) << "written on request";
        EXPECT_EQ(keyFile(), written);
    }
}

TEST_F(GnomeKeybindingSettingsTest, IsUnavailableWithoutGsettingsItsSchemasOrACommand)
{
    // The folder named in these two environments is never created, so a search that goes by PATH
    // or XDG_DATA_DIRS finds nothing in it.
    QProcessEnvironment noGsettings = environment;
    noGsettings.insert(QStringLiteral("PATH"), home.filePath(QStringLiteral("empty")));
    QProcessEnvironment noSchemas = environment;
    noSchemas.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("empty")));
    const struct {
        const char *what;
        QString program;
        QProcessEnvironment environment;
    } cases[] = {
        {"no gsettings", QStringLiteral("/usr/bin/pelorin"), noGsettings},
        {"no schemas", QStringLiteral("/usr/bin/pelorin"), noSchemas},
        {"a program path no command can hold", QStringLiteral("/tmp/a\nb"), environment},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GnomeKeybindingHotkeyService hotkeys(c.program, c.environment);
        StatusLog log(hotkeys);
        const std::optional<HotkeyRef> hotkey =
            hotkeys.registerHotkey(spaceKey, control | option, {0x504C524E, 1});
        ASSERT_TRUE(hotkey);
        // Unavailable has to be the very first answer: the user is not to be asked about a
        // shortcut that cannot be set.
        const HotkeyStatus told = log.next(*hotkey).value_or(HotkeyStatus());
        EXPECT_EQ(told.state, State::unavailable) << testing::PrintToString(told);
        EXPECT_FALSE(told.detail.isEmpty());
    }
    EXPECT_TRUE(keyFile().isEmpty());
}

// What the program standing in for pelorin recorded: one line of arguments per run.
class Runs {
public:
    explicit Runs(QString file)
        : file_(std::move(file))
    {
    }
    QStringList lines() const
    {
        QFile file(file_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The piece after the final newline is empty and skipped, so two recorded runs give two
        // lines, not three.
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Once nothing was added for a while: a run that was to come has come.
    QStringList settled() const
    {
        QStringList last = lines();
        // Each new line starts the 300 ms again, while the deadline caps the whole wait at five
        // seconds. A line seen after 200 ms, for example, moves the earliest return to about 500
        // ms.
        QDeadlineTimer quiet(300);
        const QDeadlineTimer deadline(5'000);
        while (!quiet.hasExpired() && !deadline.hasExpired()) {
            QTest::qWait(20);
            if (const QStringList now = lines(); now != last) {
                last = now;
                quiet.setRemainingTime(300);
            }
        }
        return last;
    }

private:
    QString file_;
};

// The shortcut in a running GNOME session: gsd-media-keys on the shell's bus, reading the same
// key file the service writes; keys typed through mutter's remote desktop.
class GnomeKeybindingShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HeadlessGnomeShell::isAvailable() || !HeadlessGnomeShell::hasMediaKeys() ||
            !hasGsettingsAndSchemas())
            GTEST_SKIP() << "needs gnome-shell, gsd-media-keys and gsettings";
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "%s\n", shell.log().constData());
    }

    // gsd-media-keys takes a change some tens of milliseconds after gsettings wrote it: the keys
    // are pressed until the program runs once more.
    bool pressUntilRun(const QList<quint32> &modifiers, quint32 key, const Runs &runs)
    {
        // Counted from the runs already recorded, so an earlier one does not pass for a new one.
        // Keys are pressed again after 100 ms without a run, so one call can cause several runs;
        // callers use settled() before they compare counts.
        const qsizetype before = runs.lines().size();
        const QDeadlineTimer deadline(5'000);
        while (!deadline.hasExpired()) {
            if (!keyboard->pressCombination(modifiers, key))
                return false;
            if (QTest::qWaitFor([&] { return runs.lines().size() > before; }, 100))
                return true;
        }
        return false;
    }

    HeadlessGnomeShell shell;
    // Declared after the shell and so destroyed before it, while the session bus it was given is
    // still there.
    std::unique_ptr<MutterKeyboard> keyboard;
};

TEST_F(GnomeKeybindingShellTest, ItsKeysRunTheCommandUntilRebindOrRemoved)
{
    ASSERT_TRUE(shell.start()) << shell.errorString().toStdString();
    const Settings settings(shell.sessionEnvironment());
    // Set up before gsd-media-keys starts, so the user's entry is part of what it finds at its
    // start.
    settings.addEntry(custom0, QStringLiteral("Files"), QStringLiteral("<Super>e"));
    settings.setPaths({custom0});
    const QString users = settings.entry(custom0);
    ASSERT_TRUE(shell.startMediaKeys()) << shell.errorString().toStdString();
    keyboard = std::make_unique<MutterKeyboard>(shell.sessionBus());
    ASSERT_TRUE(keyboard->start()) << keyboard->errorString().toStdString();

    // Stands in for pelorin: records each run, from a path of spaces, quotes and a command.
    QTemporaryDir programs;
    // The name tests the quoting of the command: split at a space, ended at a quote or expanded at
    // the dollar sign, it would no longer lead to the script.
    const QString home = programs.filePath(QStringLiteral("it's a \"test\" $(touch x)"));
    const QString program = home + QStringLiteral("/pelorin");
    ASSERT_TRUE(QDir().mkpath(home));
    {
        // The block closes the file before anything runs it; Linux refuses to execute a file that
        // is still open for writing.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Joins the arguments into one line and appends it to the file "ran" beside the script,
        // the one that Runs reads. A run with --toggle and user adds the line "--toggle user".
        script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/ran\"\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadOther | QFile::ExeOther);
    }
    const Runs runs(home + QStringLiteral("/ran"));
    const QList<quint32> controlAlt{MutterKeyboard::controlKey, MutterKeyboard::altKey};
    // For these keys the symbol equals the character's code: space, k and y.
    constexpr quint32 spaceSymbol = 0x20, kSymbol = 0x6b, ySymbol = 0x79;

    GnomeKeybindingHotkeyService hotkeys(program, shell.sessionEnvironment());
    StatusLog log(hotkeys);
    std::optional<HotkeyRef> hotkey =
        hotkeys.registerHotkey(spaceKey, control | option, {0x504C524E, 1});
    ASSERT_TRUE(hotkey);
    ASSERT_EQ(log.next(*hotkey).value_or(HotkeyStatus()).state, State::needsUser);
    hotkeys.bindOnRequest(*hotkey);
    ASSERT_EQ(log.next(*hotkey).value_or(HotkeyStatus()).state, State::live);

    // The keys run the program, with --toggle its one argument; nothing else ran.
    ASSERT_TRUE(pressUntilRun(controlAlt, spaceSymbol, runs));
    QStringList ran = runs.settled();
    // Repeated presses may have run it more than once, so the number is open, but each line must
    // be exactly --toggle.
    EXPECT_TRUE(ran.size() >= 1 && ran.count(QStringLiteral("--toggle")) == ran.size())
        << ran.join(u'|').toStdString();
    EXPECT_FALSE(QFile::exists(programs.filePath(QStringLiteral("x"))));

    // Rebound: the new keys run it, the old ones no longer do. gsd-media-keys lets go of the old
    // keys before it takes the new ones.
    hotkeys.unregisterHotkey(*hotkey);
    hotkey = hotkeys.registerHotkey(kKey, control | option, {0x504C524E, 1});
    ASSERT_TRUE(hotkey);
    ASSERT_EQ(log.next(*hotkey).value_or(HotkeyStatus()).state, State::live);
    ASSERT_TRUE(pressUntilRun(controlAlt, kSymbol, runs));
    ran = runs.settled();
    // The old keys are pressed once, then the new ones until a run is recorded. If ran held 2
    // lines, 3 now mean that the new keys alone ran the program; a fourth would come from the old
    // ones. The second press also gives a late run time to arrive.
    ASSERT_TRUE(keyboard->pressCombination(controlAlt, spaceSymbol));
    ASSERT_TRUE(pressUntilRun(controlAlt, kSymbol, runs));
    EXPECT_EQ(runs.settled().size(), ran.size() + 1) << "the old keys ran it too";

    // Removed: exactly our entry goes, the user's is as it was.
    QSignalSpy removed(&hotkeys, &GnomeKeybindingHotkeyService::bindingRemoved);
    hotkeys.removeBinding();
    ASSERT_TRUE(removed.wait(10'000));
    EXPECT_EQ(settings.paths(), QStringList{custom0});
    EXPECT_EQ(settings.entry(custom0), users);
    // And our keys run nothing, once a change made after ours shows gsd-media-keys has read it.
    settings.addEntry(custom0, QStringLiteral("Files"), QStringLiteral("<Control><Alt>y"),
                      Keybindings::toggleCommand(program).value() + QStringLiteral(" user"));
    ASSERT_TRUE(pressUntilRun(controlAlt, ySymbol, runs));
    ran = runs.settled();
    // The same check as for the rebound keys, with the user's Control+Alt+Y as the combination
    // that is known to work.
    ASSERT_TRUE(keyboard->pressCombination(controlAlt, kSymbol));
    ASSERT_TRUE(pressUntilRun(controlAlt, ySymbol, runs));
    const QStringList after = runs.settled();
    EXPECT_EQ(after.size(), ran.size() + 1) << "the removed keys ran it";
    // The extra argument marks the run as coming from the user's entry; one from ours would have
    // recorded --toggle alone.
    EXPECT_EQ(after.value(after.size() - 1), u"--toggle user");
}

} // namespace
} // namespace pelorin
