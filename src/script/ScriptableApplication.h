#pragma once

#include "script/ScriptValue.h"

#include <QList>
#include <QString>

namespace pelorin {

// What `tell application id "…"` talks to: a browser's windows and tabs. Elements are named by
// keys the application chooses, stable for the length of one script execution. Any operation may
// throw a ScriptError (not authorized, not running, a property that cannot be read…); the engine
// checks positions itself, so an application never sees an index outside its lists.
class ScriptableApplication {
public:
    virtual ~ScriptableApplication() = default;

    // The name in error messages ("Google Chrome got an error: …").
    virtual QString name() const = 0;

    // Windows front to back: window 1 is the frontmost.
    virtual QList<ScriptElementKey> windows() = 0;
    // Whatever the browser answers: an integer, a real or a text.
    virtual ScriptValue windowID(ScriptElementKey window) = 0;
    // 1-based position of the window's active tab.
    virtual qint64 activeTabIndex(ScriptElementKey window) = 0;
    // The window's tabs in tab-strip order.
    virtual QList<ScriptElementKey> tabs(ScriptElementKey window) = 0;

    virtual ScriptValue tabID(ScriptElementKey tab) = 0;
    virtual QString tabTitle(ScriptElementKey tab) = 0;
    virtual QString tabURL(ScriptElementKey tab) = 0;
    virtual QString tabName(ScriptElementKey tab) = 0;
    // Whether the tab plays sound (also while muted), is muted, is pinned; when it was last
    // used, in milliseconds since the epoch, or missing value when the application does not
    // know. An application that cannot tell need not say: by default these fail as a property
    // the tab does not have.
    virtual bool tabAudible(ScriptElementKey tab);
    virtual bool tabMuted(ScriptElementKey tab);
    virtual bool tabPinned(ScriptElementKey tab);
    virtual ScriptValue tabLastAccessed(ScriptElementKey tab);

    // Moves the window to a 1-based position in the front-to-back order (1 brings it forward).
    virtual void setWindowIndex(ScriptElementKey window, qint64 index) = 0;
    // Selects the tab at a 1-based position of the window (between 1 and its tab count).
    virtual void setActiveTabIndex(ScriptElementKey window, qint64 index) = 0;
    // Brings the application to the front.
    virtual void activate() = 0;
};

} // namespace pelorin
