#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "core/hotkey/GlobalHotkey.h"
#include "core/settings/SettingsStore.h"
#include "platform/linux/wayland/GnomeKeybindingHotkeyService.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11HotkeyService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>

namespace pelorin::cli {

namespace {

const QString usageText = QStringLiteral("hotkey: expected “describe KEYCODE MODIFIERS [--json]”, "
                                         "“listen [--combo JSON] [--count N]” or “forget”");
// Each gsettings call has a deadline of its own; a handful run for one removal.
constexpr int forgetMilliseconds = 30'000;

// Decimal, or hexadecimal with 0x.
std::optional<quint32> parseUInt32(const QString &text)
{
    bool ok = false;
    const quint32 value = text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)
                              ? text.mid(2).toUInt(&ok, 16)
                              : text.toUInt(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

// The key equivalent readable in a terminal: control and private-use characters as \uXXXX.
QString quoted(const QString &text)
{
    QString result = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_PrivateUse)
            result += QStringLiteral("\\u") +
                      QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper();
        else
            result += c;
    }
    return result + u'"';
}

CommandResult describe(const QStringList &arguments)
{
    Arguments args(QStringLiteral("hotkey describe"));
    if (const auto error = args.parse(arguments, 2, 2))
        return CommandResult::failure(exitUsage, *error);
    const auto keyCode = parseUInt32(args.positional()[0]);
    const auto modifiers = parseUInt32(args.positional()[1]);
    if (!keyCode || !modifiers) {
        return CommandResult::failure(
            exitUsage,
            QStringLiteral(
                "hotkey describe: KEYCODE and MODIFIERS must be integers in 0 … 4294967295"));
    }
    const HotkeyCombo combo{*keyCode, *modifiers};
    if (args.json()) {
        const QJsonObject object{{QStringLiteral("displayString"), combo.displayString()},
                                 {QStringLiteral("menuKeyEquivalent"), combo.menuKeyEquivalent()},
                                 {QStringLiteral("json"), QString::fromUtf8(combo.toJson())}};
        return CommandResult::success(toJsonText(QJsonDocument(object)));
    }
    return CommandResult::success((QStringLiteral("displayString: ") + combo.displayString() +
                                   QStringLiteral("\nmenuKeyEquivalent: ") +
                                   quoted(combo.menuKeyEquivalent()) + QStringLiteral("\njson: ") +
                                   QString::fromUtf8(combo.toJson()) + u'\n')
                                      .toUtf8());
}

CommandResult listen(LinuxServices &services, const QStringList &arguments)
{
    Arguments args(QStringLiteral("hotkey listen"));
    args.parser().addOption(
        {QStringLiteral("combo"),
         QStringLiteral(
             "The combination as stored, e.g. {\"keyCode\":48,\"carbonModifiers\":2048}."),
         QStringLiteral("JSON")});
    args.parser().addOption(
        {QStringLiteral("count"), QStringLiteral("Exit after N presses."), QStringLiteral("N")});
    if (const auto error = args.parse(arguments, 0, 0))
        return CommandResult::failure(exitUsage, *error);

    HotkeyCombo combo;
    if (args.parser().isSet(QStringLiteral("combo"))) {
        const auto parsed =
            HotkeyCombo::fromJson(args.parser().value(QStringLiteral("combo")).toUtf8());
        if (!parsed) {
            return CommandResult::failure(
                exitUsage,
                QStringLiteral("hotkey listen: --combo must be a JSON object with integer "
                               "members “keyCode” and “carbonModifiers”"));
        }
        combo = *parsed;
    } else {
        // The user's own hotkey.
        combo = SettingsStore(services.userDefaults(), services.loginItems()).hotkey();
    }
    int count = 0;
    if (args.parser().isSet(QStringLiteral("count"))) {
        bool ok = false;
        count = args.parser().value(QStringLiteral("count")).toInt(&ok);
        if (!ok || count < 1)
            return CommandResult::failure(
                exitUsage, QStringLiteral("hotkey listen: --count must be a positive integer"));
    }

    X11Connection connection;
    X11HotkeyService service(connection);
    if (!service.isConnected()) {
        return CommandResult::failure(exitRefused,
                                      QStringLiteral("cannot listen for %1: %2")
                                          .arg(combo.displayString(), service.unavailableReason()));
    }
    GlobalHotkey hotkey(service);
    QEventLoop loop;
    int presses = 0;
    // Each press is printed as it happens: this command is a stream by nature.
    const bool registered = hotkey.registerCombo(combo, [&] {
        std::fputs("pressed\n", stdout);
        std::fflush(stdout);
        if (count > 0 && ++presses >= count)
            loop.quit();
    });
    if (!registered) {
        return CommandResult::failure(
            exitRefused, QStringLiteral("cannot listen for %1: the combination is taken by another "
                                        "application or has no key on this keyboard")
                             .arg(combo.displayString()));
    }
    // Without the X server no press can come any more.
    QObject::connect(&connection, &X11Connection::lost, &loop, [&loop] { loop.exit(1); });
    std::fprintf(stderr, "pelorin-ctl: listening for %s\n", qPrintable(combo.displayString()));
    std::fflush(stderr);
    if (loop.exec() != 0) {
        return CommandResult::failure(
            exitFailure, QStringLiteral("stopped listening for %1: %2")
                             .arg(combo.displayString(), connection.unavailableReason()));
    }
    return CommandResult::success({});
}

// Takes Pelorin's custom shortcut out of GNOME's keyboard settings, leaving every other entry:
// what uninstalling does for a user who let Pelorin add it.
CommandResult forget(const QStringList &arguments)
{
    Arguments args(QStringLiteral("hotkey forget"));
    if (const auto error = args.parse(arguments, 0, 0))
        return CommandResult::failure(exitUsage, *error);
    GnomeKeybindingHotkeyService gnome(QCoreApplication::applicationDirPath() +
                                       QStringLiteral("/pelorin"));
    QEventLoop loop;
    std::optional<QString> failure = QStringLiteral("GNOME's settings did not answer in time");
    QObject::connect(&gnome, &GnomeKeybindingHotkeyService::bindingRemoved, &loop,
                     [&](bool removed, const QString &error) {
                         failure = removed ? std::nullopt : std::optional(error);
                         loop.quit();
                     });
    QTimer::singleShot(forgetMilliseconds, &loop, &QEventLoop::quit);
    gnome.removeBinding();
    loop.exec();
    if (failure)
        return CommandResult::failure(exitFailure,
                                      QStringLiteral("hotkey forget: %1").arg(*failure));
    return CommandResult::success(
        "Pelorin's shortcut is not in GNOME's custom shortcuts (any more)\n");
}

} // namespace

CommandResult runHotkey(LinuxServices &services, const QStringList &arguments)
{
    if (arguments.isEmpty())
        return CommandResult::failure(exitUsage, usageText);
    const QString subcommand = arguments.first();
    if (subcommand == u"describe")
        return describe(arguments.mid(1));
    if (subcommand == u"listen")
        return listen(services, arguments.mid(1));
    if (subcommand == u"forget")
        return forget(arguments.mid(1));
    return CommandResult::failure(exitUsage, usageText);
}

} // namespace pelorin::cli
