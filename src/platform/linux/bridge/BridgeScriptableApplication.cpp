#include "platform/linux/bridge/BridgeScriptableApplication.h"

#include "script/ScriptError.h"

namespace pelorin {

namespace {

// Keys carry positions: the window's in the snapshot, and for tabs the tab's in its window.
constexpr ScriptElementKey tabKey(qsizetype window, qsizetype tab)
{
    return (ScriptElementKey(window) << 32) | ScriptElementKey(tab);
}

} // namespace

BridgeScriptableApplication::BridgeScriptableApplication(BrowserKind browser,
                                                         BridgeTimeouts timeouts)
    : browser_(browser)
    , bridge_(browser, timeouts)
{
}

// The numbers are AppleScript's, which scripts test for; the words are this system's: the browser
// by name, what happened, what to do.
ScriptError BridgeScriptableApplication::scriptError(const QString &applicationName,
                                                     const BridgeError &error)
{
    const auto said = [&applicationName](qint64 number, const QString &message) {
        return ScriptError{number, message, message, applicationName};
    };
    switch (error.kind) {
    case BridgeError::Kind::notConnected:
        return ScriptError::browserNotConnected(applicationName);
    case BridgeError::Kind::timedOut:
        return ScriptError::browserTimedOut(applicationName);
    case BridgeError::Kind::refusedByBrowser:
    case BridgeError::Kind::gone:
        return ScriptError::fromApplication(ScriptErrorNumber::cantGet, applicationName,
                                            error.message);
    case BridgeError::Kind::connectionLost:
        // AppleScript's "connection is invalid": the other side went away...
        return said(-609, QStringLiteral("The connection to %1 was lost: %2. Try again; if it "
                                         "keeps happening, restart %1.")
                              .arg(applicationName, error.message));
    case BridgeError::Kind::badAnswer:
        break;
    }
    // ...or spoke nonsense.
    return said(-609, QStringLiteral("Pelorin cannot talk to %1: %2. Reload the Pelorin extension "
                                     "in %1; if that does not help, run “pelorin-ctl bridge "
                                     "install” again.")
                          .arg(applicationName, error.message));
}

void BridgeScriptableApplication::fail(const BridgeError &error) const
{
    throw scriptError(name(), error);
}

const QList<BridgeWindow> &BridgeScriptableApplication::snapshot()
{
    if (!windows_) {
        auto answer = bridge_.windows();
        if (const auto *error = std::get_if<BridgeError>(&answer))
            fail(*error);
        windows_ = std::move(std::get<QList<BridgeWindow>>(answer));
    }
    return *windows_;
}

BridgeWindow &BridgeScriptableApplication::window(ScriptElementKey key)
{
    snapshot();
    return (*windows_)[qsizetype(key >> 32)];
}

const BridgeTab &BridgeScriptableApplication::tab(ScriptElementKey key)
{
    return window(key).tabs.at(qsizetype(key & 0xffffffffu));
}

QList<ScriptElementKey> BridgeScriptableApplication::windows()
{
    QList<ScriptElementKey> keys;
    for (qsizetype i = 0; i < snapshot().size(); ++i)
        keys << tabKey(i, 0);
    return keys;
}

// Qualified by the host it came through, so two profiles' windows never share an identifier.
ScriptValue BridgeScriptableApplication::windowID(ScriptElementKey key)
{
    return ScriptValue::text(window(key).qualifiedID().text());
}

qint64 BridgeScriptableApplication::activeTabIndex(ScriptElementKey key)
{
    return window(key).activeTabIndex;
}

QList<ScriptElementKey> BridgeScriptableApplication::tabs(ScriptElementKey key)
{
    const qsizetype windowPosition = qsizetype(key >> 32);
    QList<ScriptElementKey> keys;
    for (qsizetype i = 0; i < window(key).tabs.size(); ++i)
        keys << tabKey(windowPosition, i);
    return keys;
}

ScriptValue BridgeScriptableApplication::tabID(ScriptElementKey key)
{
    return ScriptValue::integer(tab(key).id);
}

QString BridgeScriptableApplication::tabTitle(ScriptElementKey key)
{
    return tab(key).title;
}

QString BridgeScriptableApplication::tabURL(ScriptElementKey key)
{
    return tab(key).url;
}

QString BridgeScriptableApplication::tabName(ScriptElementKey key)
{
    return tab(key).title;
}

bool BridgeScriptableApplication::tabAudible(ScriptElementKey key)
{
    return tab(key).audible;
}

bool BridgeScriptableApplication::tabMuted(ScriptElementKey key)
{
    return tab(key).muted;
}

bool BridgeScriptableApplication::tabPinned(ScriptElementKey key)
{
    return tab(key).pinned;
}

// Missing value for a tab the browser gave no time for.
ScriptValue BridgeScriptableApplication::tabLastAccessed(ScriptElementKey key)
{
    const std::optional<qint64> time = tab(key).lastAccessed;
    return time ? ScriptValue::integer(*time) : ScriptValue();
}

void BridgeScriptableApplication::setWindowIndex(ScriptElementKey key, qint64 index)
{
    // Browsers let an extension raise a window, not put it at an arbitrary depth.
    if (index != 1) {
        throw ScriptError::fromApplication(
            ScriptErrorNumber::cantSet, name(),
            QStringLiteral("Can’t set index of window to %1.").arg(index));
    }
    BridgeWindow &target = window(key);
    if (const auto error = bridge_.focusWindow(target.socketPath, target.id))
        fail(*error);
    front_ = qsizetype(key >> 32);
}

void BridgeScriptableApplication::setActiveTabIndex(ScriptElementKey key, qint64 index)
{
    BridgeWindow &target = window(key);
    const BridgeTab &chosen = target.tabs.at(qsizetype(index - 1));
    if (const auto error = bridge_.activateTab(target.socketPath, target.id, chosen.id))
        fail(*error);
    target.activeTabIndex = index;
}

void BridgeScriptableApplication::activate()
{
    // The browser comes forward with its front window, which a script may just have raised.
    const QList<BridgeWindow> &all = snapshot();
    if (all.isEmpty())
        return;
    const BridgeWindow &front = all.at(front_);
    if (const auto error = bridge_.focusWindow(front.socketPath, front.id))
        fail(*error);
}

} // namespace pelorin
