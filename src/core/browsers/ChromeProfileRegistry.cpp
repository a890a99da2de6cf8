#include "core/browsers/ChromeProfileRegistry.h"

#include "core/browsers/BrowserKind.h"
#include "core/browsers/ChromeHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace pelorin {

namespace {

// The file's top-level object, or nothing when it cannot be read or is not a JSON object.
std::optional<QJsonObject> readJsonObject(const QString &path)
{
    // Only a regular file: reading a FIFO planted under the name would wait for a writer forever.
    // The browser's own files are a few hundred kilobytes at most; anything far larger is not
    // read into memory.
    constexpr qint64 longest = 16 << 20;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > longest)
        return std::nullopt;
    const QByteArray contents = file.read(longest + 1);
    if (contents.size() > longest)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(contents);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> stringMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> nonEmptyStringMember(const QJsonObject &object, const QString &key)
{
    std::optional<QString> value = stringMember(object, key);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

QStringList stringArray(const QJsonValue &value)
{
    if (!value.isArray())
        return {};
    QStringList strings;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isString())
            return {};
        strings << entry.toString();
    }
    return strings;
}

// One member that is not an object makes the whole cache unusable.
QHash<QString, ChromeProfileRegistry::ProfileInfo> profileInfos(const QJsonValue &infoCache)
{
    if (!infoCache.isObject())
        return {};
    QHash<QString, ChromeProfileRegistry::ProfileInfo> profiles;
    const QJsonObject object = infoCache.toObject();
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (!member.value().isObject())
            return {};
        const QJsonObject info = member.value().toObject();
        profiles.insert(member.key(), {stringMember(info, QStringLiteral("name")),
                                       stringMember(info, QStringLiteral("user_name")),
                                       stringMember(info, QStringLiteral("gaia_name"))});
    }
    return profiles;
}

std::optional<QString> firstNonEmpty(std::initializer_list<const std::optional<QString> *> values)
{
    for (const std::optional<QString> *value : values) {
        if (*value && !(*value)->isEmpty())
            return **value;
    }
    return std::nullopt;
}

std::optional<QString> preferencesDisplayString(const QString &preferencesPath)
{
    const std::optional<QJsonObject> preferences = readJsonObject(preferencesPath);
    if (!preferences)
        return std::nullopt;
    const QJsonValue accounts = preferences->value(QStringLiteral("account_info"));
    if (accounts.isArray() && !accounts.toArray().isEmpty() &&
        accounts.toArray().first().isObject()) {
        const QJsonObject account = accounts.toArray().first().toObject();
        if (auto email = nonEmptyStringMember(account, QStringLiteral("email")))
            return email;
        if (auto fullName = nonEmptyStringMember(account, QStringLiteral("full_name")))
            return fullName;
    }
    const QJsonValue profile = preferences->value(QStringLiteral("profile"));
    if (profile.isObject())
        return nonEmptyStringMember(profile.toObject(), QStringLiteral("name"));
    return std::nullopt;
}

std::optional<QString> bestProfile(const QStringList &urls,
                                   const QHash<QString, QSet<QString>> &recentURLs)
{
    std::optional<QString> best;
    qsizetype bestScore = 0;
    for (auto profile = recentURLs.cbegin(); profile != recentURLs.cend(); ++profile) {
        qsizetype score = 0;
        for (const QString &url : urls)
            score += profile.value().contains(url) ? 1 : 0;
        if (score > bestScore) {
            best = profile.key();
            bestScore = score;
        }
    }
    return best;
}

} // namespace

QMap<qint64, QString> ChromeProfileRegistry::windowProfileMap(const QList<WindowURLs> &windows,
                                                              ChromeHistoryStore &historyStore)
{
    if (windows.isEmpty())
        return {};
    const QString &directory = historyStore.chromeDir();
    const std::optional<LocalState> localState = loadLocalState(directory);
    if (!localState || localState->profiles.isEmpty())
        return {};

    QHash<QString, QSet<QString>> recentURLs;
    for (auto profile = localState->profiles.cbegin(); profile != localState->profiles.cend();
         ++profile)
        recentURLs.insert(profile.key(), historyStore.recentURLs(profile.key(), historyLimit));

    QMap<qint64, QString> map;
    for (const WindowURLs &window : windows) {
        QStringList matchable;
        for (const QString &url : window.urls) {
            if (isMatchableURL(url))
                matchable << url;
        }
        if (!matchable.isEmpty()) {
            if (const auto best = bestProfile(matchable, recentURLs)) {
                if (auto text = accountDisplayString(*best, *localState, directory)) {
                    map.insert(window.windowIndex, *text);
                    continue;
                }
            }
        }
        if (const auto fallback = fallbackProfileDir(window.windowIndex, *localState)) {
            if (auto text = accountDisplayString(*fallback, *localState, directory))
                map.insert(window.windowIndex, *text);
        }
    }
    return map;
}

std::optional<ChromeProfileRegistry::LocalState>
ChromeProfileRegistry::loadLocalState(const QString &chromeDir)
{
    const std::optional<QJsonObject> root =
        readJsonObject(QDir(chromeDir).filePath(QStringLiteral("Local State")));
    if (!root)
        return std::nullopt;
    const QJsonValue profile = root->value(QStringLiteral("profile"));
    if (!profile.isObject())
        return std::nullopt;
    const QJsonObject profileObject = profile.toObject();
    return LocalState{stringArray(profileObject.value(QStringLiteral("last_active_profiles"))),
                      profileInfos(profileObject.value(QStringLiteral("info_cache")))};
}

std::optional<QString> ChromeProfileRegistry::accountDisplayString(const QString &profileDir,
                                                                   const LocalState &localState,
                                                                   const QString &chromeDir)
{
    if (const auto info = localState.profiles.constFind(profileDir);
        info != localState.profiles.cend()) {
        if (auto text = firstNonEmpty({&info->userName, &info->name, &info->gaiaName}))
            return text;
    }
    return preferencesDisplayString(
        QDir(chromeDir).filePath(profileDir + QStringLiteral("/Preferences")));
}

bool ChromeProfileRegistry::isMatchableURL(const QString &url)
{
    return !url.isEmpty() && !url.startsWith(QStringLiteral("chrome://")) &&
           !url.startsWith(QStringLiteral("chrome-extension://")) && url != u"about:blank";
}

std::optional<QString> ChromeProfileRegistry::fallbackProfileDir(qint64 windowIndex,
                                                                 const LocalState &localState)
{
    const QStringList &lastActive = localState.lastActiveProfiles;
    if (windowIndex >= 1 && windowIndex <= lastActive.size())
        return lastActive.at(windowIndex - 1);
    if (!lastActive.isEmpty())
        return lastActive.first();
    return std::nullopt;
}

} // namespace pelorin
