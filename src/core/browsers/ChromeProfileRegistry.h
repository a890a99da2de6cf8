#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace pelorin {

class ChromeHistoryStore;

// Guesses which Google Chrome profile each open window belongs to by matching its tab URLs against
// every profile's recent history, and names that profile for display. Works only from Chrome's own
// files; every problem yields fewer answers, never an error. Holds no state: each call re-reads
// `Local State`.
class ChromeProfileRegistry {
public:
    ChromeProfileRegistry() = delete;

    struct ProfileInfo {
        std::optional<QString> name;
        std::optional<QString> userName;
        std::optional<QString> gaiaName;
        friend bool operator==(const ProfileInfo &, const ProfileInfo &) = default;
    };

    struct LocalState {
        QStringList lastActiveProfiles;
        QHash<QString, ProfileInfo> profiles; // by profile folder name
        friend bool operator==(const LocalState &, const LocalState &) = default;
    };

    struct WindowURLs {
        qint64 windowIndex = 0; // 1-based, as the window's tabs carry it
        QStringList urls;       // in tab order, duplicates kept
    };

    static constexpr int historyLimit = 5000;

    // Window index → account display text, for the windows whose profile could be named, from
    // the Chrome data folder of `historyStore`.
    static QMap<qint64, QString> windowProfileMap(const QList<WindowURLs> &windows,
                                                  ChromeHistoryStore &historyStore);

    static std::optional<LocalState> loadLocalState(const QString &chromeDir);
    static std::optional<QString> accountDisplayString(const QString &profileDir,
                                                       const LocalState &localState,
                                                       const QString &chromeDir);
    static bool isMatchableURL(const QString &url);
    static std::optional<QString> fallbackProfileDir(qint64 windowIndex,
                                                     const LocalState &localState);
};

} // namespace pelorin
