/*
 * Prints which account a Chrome window or profile belongs to. With --windows, the file's lists of
 * URLs are numbered and matched to accounts through the history store; without it, the profiles in
 * Chrome's Local State are listed with their accounts. Both paths fill a JSON array and a
 * ColumnWriter in the same loop and return the one asked for, so a new field has to be added to
 * both. Unreadable or malformed input ends the command before an entry is printed.
 */
#include "cli/Arguments.h"
#include "cli/ColumnWriter.h"
#include "cli/Commands.h"
#include "core/browsers/ChromeHistoryStore.h"
#include "core/browsers/ChromeProfileRegistry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace pelorin::cli {

namespace {

using Registry = ChromeProfileRegistry;

// A JSON list of windows, each a list of tab URLs; window N is the N-th list.
std::optional<QList<Registry::WindowURLs>> readWindows(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse failure leaves a null document, which is no array either, so this one test covers
    // broken JSON and a root of another kind.
    if (!document.isArray()) {
        error = QStringLiteral("%1 is not a JSON list of windows").arg(path);
        return std::nullopt;
    }
    QList<Registry::WindowURLs> windows;
    for (const QJsonValue &window : document.array()) {
        if (!window.isArray()) {
            error = QStringLiteral("%1: every window must be a list of URLs").arg(path);
            return std::nullopt;
        }
        // The size is taken before the append, so numbering starts at 1. An empty list is kept and
        // uses up a number: in [["a"], [], ["b"]] the last window is 3.
        Registry::WindowURLs entry{windows.size() + 1, {}};
        for (const QJsonValue &url : window.toArray()) {
            if (!url.isString()) {
                error = QStringLiteral("%1: every URL must be text").arg(path);
                return std::nullopt;
            }
            entry.urls << url.toString();
        }
        windows << entry;
    }
    return windows;
}

CommandResult windowAccounts(ChromeHistoryStore &history, const QString &path, bool json)
{
    QString error;
    const std::optional<QList<Registry::WindowURLs>> windows = readWindows(path, error);
    if (!windows)
        return CommandResult::failure(exitFailure, QStringLiteral("profiles: ") + error);
    const QMap<qint64, QString> map = Registry::windowProfileMap(*windows, history);
    QJsonArray entries;
    ColumnWriter text;
    // QMap iterates in ascending key order, so the lines come by window number. Only windows
    // present in the map are printed.
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        entries.append(QJsonObject{{QStringLiteral("windowIndex"), entry.key()},
                                   {QStringLiteral("accountHint"), entry.value()}});
        text.number(entry.key()).text(entry.value());
        text.endLine();
    }
    return CommandResult::success(json ? toJsonText(QJsonDocument(entries)) : text.take());
}

CommandResult profileList(const QString &chromeDir, bool json)
{
    const std::optional<Registry::LocalState> localState = Registry::loadLocalState(chromeDir);
    if (!localState) {
        return CommandResult::failure(
            exitFailure, QStringLiteral("profiles: no readable Local State in %1").arg(chromeDir));
    }
    QStringList folders = localState->profiles.keys();
    // Plain text order: “Profile 10” comes before “Profile 2”.
    folders.sort();
    QJsonArray entries;
    ColumnWriter text;
    for (const QString &folder : folders) {
        const std::optional<QString> hint =
            Registry::accountDisplayString(folder, *localState, chromeDir);
        // A profile without a known account is still listed, with null in JSON and “-” in the
        // text, so the second column is filled.
        entries.append(
            QJsonObject{{QStringLiteral("profileDir"), folder},
                        {QStringLiteral("accountHint"), hint ? QJsonValue(*hint) : QJsonValue()}});
        text.text(folder).text(hint.value_or(QStringLiteral("-")));
        text.endLine();
    }
    return CommandResult::success(json ? toJsonText(QJsonDocument(entries)) : text.take());
}

} // namespace

CommandResult runProfiles(LinuxServices &services, const QStringList &arguments)
{
    Arguments args(QStringLiteral("profiles"));
    args.parser().addOption({QStringLiteral("windows"),
                             QStringLiteral("JSON list of windows, each a list of tab URLs."),
                             QStringLiteral("FILE")});
    if (const auto error = args.parse(arguments, 0, 0))
        return CommandResult::failure(exitUsage, *error);
    if (args.parser().isSet(QStringLiteral("windows")))
        return windowAccounts(services.chromeHistory(),
                              args.parser().value(QStringLiteral("windows")), args.json());
    return profileList(services.chromeHistory().chromeDir(), args.json());
}

} // namespace pelorin::cli
