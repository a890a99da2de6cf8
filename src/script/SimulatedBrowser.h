#pragma once

#include "script/ScriptableApplication.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace pelorin {

// An in-memory browser loaded from a JSON state, for tests and `pelorin-ctl script --simulate`.
// Scripts change it as they would a browser (window order, active tab, activation). Used by one
// thread at a time.
//
// State format (keys not listed are refused):
//   { "bundleID": "com.google.Chrome",       required
//     "name": "Google Chrome",               optional; the catalogue's name, else the bundle id
//     "idsAsReals": false,                   optional; answer whole-number ids as reals (42.0)
//     "faults": ["notAuthorized"],           optional; see Fault
//     "windows": [                           front to back
//       { "id": 1, "activeTab": 1,           id: number or text; activeTab 1-based, default 1
//         "tabs": [ { "id": 11, "title": "…", "url": "…", "name": "…",
//                     "audible": true, "muted": true, "pinned": true,
//                     "lastAccessed": 1767225600000 } ] } ] }
//                                            tab name defaults to the title; the three
//                                            switches to false; lastAccessed (whole ms since
//                                            the epoch, not negative) to unknown
class SimulatedBrowser final : public ScriptableApplication {
public:
    enum class Fault {
        notRunning,          // every request fails with -600
        notAuthorized,       // every request fails with -1743
        timedOut,            // every request fails with -1712
        windowIDsUnreadable, // reading a window id fails with -1728
        tabIDsUnreadable,    // reading a tab id fails with -1728
    };

    // The browser, or nullptr with *error saying what is wrong with the state.
    static std::shared_ptr<SimulatedBrowser> fromJson(const QByteArray &json, QString *error);

    const QString &bundleID() const { return bundleID_; }
    // The current state in the format above.
    QJsonObject state() const;
    int activationCount() const { return activations_; }

    QString name() const override { return name_; }
    QList<ScriptElementKey> windows() override;
    ScriptValue windowID(ScriptElementKey window) override;
    qint64 activeTabIndex(ScriptElementKey window) override;
    QList<ScriptElementKey> tabs(ScriptElementKey window) override;
    ScriptValue tabID(ScriptElementKey tab) override;
    QString tabTitle(ScriptElementKey tab) override;
    QString tabURL(ScriptElementKey tab) override;
    QString tabName(ScriptElementKey tab) override;
    bool tabAudible(ScriptElementKey tab) override;
    bool tabMuted(ScriptElementKey tab) override;
    bool tabPinned(ScriptElementKey tab) override;
    ScriptValue tabLastAccessed(ScriptElementKey tab) override;
    void setWindowIndex(ScriptElementKey window, qint64 index) override;
    void setActiveTabIndex(ScriptElementKey window, qint64 index) override;
    void activate() override;

private:
    struct Tab {
        ScriptValue id;
        QString title;
        QString url;
        QString name;
        bool audible = false;
        bool muted = false;
        bool pinned = false;
        std::optional<qint64> lastAccessed;
    };
    struct Window {
        ScriptValue id;
        qint64 activeTab;
        std::vector<Tab> tabs;
    };

    SimulatedBrowser() = default;
    bool has(Fault fault) const { return (faults_ & (1u << static_cast<unsigned>(fault))) != 0; }
    void checkReachable() const;
    Window &window(ScriptElementKey key);
    const Tab &tab(ScriptElementKey key);

    QString bundleID_;
    QString name_;
    unsigned faults_ = 0;
    bool idsAsReals_ = false;
    // Windows never move in storage, so a key (storage index + 1) stays valid; order_ holds
    // storage indexes front to back. A tab key is its window key times 2^32 plus its position.
    std::vector<Window> storage_;
    std::vector<std::size_t> order_;
    int activations_ = 0;
};

} // namespace pelorin
