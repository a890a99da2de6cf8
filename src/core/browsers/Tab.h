#pragma once

#include "core/browsers/BrowserKind.h"

#include <QMetaType>
#include <QString>
#include <optional>

namespace pelorin {

// What a browser says of a tab besides its page, as it was when the tab was listed. A browser that
// says nothing of it leaves the defaults.
struct TabState {
    bool active = false;  // the selected tab of its window
    bool audible = false; // playing sound (also while muted)
    bool muted = false;
    bool pinned = false;
    // When the user was last on the tab, in milliseconds since the epoch.
    std::optional<qint64> lastAccessed;

    friend bool operator==(const TabState &, const TabState &) = default;
};

// One open browser tab exactly as a provider reported it. An immutable value: copies may be
// shared between threads.
struct Tab {
    BrowserKind browser = BrowserKind::safari;
    qint64 windowIndex = 0; // 1-based, at the time of the fetch
    qint64 tabIndex = 0;    // 1-based within its window
    QString title;
    QString url;
    std::optional<QString> accountHint;
    std::optional<QString> windowID;
    std::optional<QString> tabID;
    TabState state;

    // The identity that recognises a tab across refreshes. With both browser identifiers it
    // survives reordering and navigation; otherwise it changes when the tab moves or navigates.
    QString id() const;
    // The same, appended to `out`: for callers that print thousands of ids.
    void appendID(QString &out) const;

    // Memberwise: stricter than identity, a retitled tab is no longer equal to its old copy.
    friend bool operator==(const Tab &, const Tab &) = default;
};

size_t qHash(const Tab &tab, size_t seed = 0) noexcept;

} // namespace pelorin

template <> struct std::hash<pelorin::Tab> {
    size_t operator()(const pelorin::Tab &tab) const noexcept { return pelorin::qHash(tab); }
};

Q_DECLARE_METATYPE(pelorin::Tab)
