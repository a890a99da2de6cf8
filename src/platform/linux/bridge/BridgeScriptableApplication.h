#pragma once

#include "core/browsers/BrowserKind.h"
#include "platform/linux/bridge/BrowserBridge.h"
#include "script/ScriptApplicationResolver.h"
#include "script/ScriptError.h"
#include "script/ScriptableApplication.h"

#include <optional>

namespace pelorin {

// A running Chromium-family browser as scripts see it, over the browser bridge. The windows and
// tabs are read once, on first use, and stay the same for the rest of the script; setters are
// sent to the browser at once.
class BridgeScriptableApplication final : public ScriptableApplication {
public:
    explicit BridgeScriptableApplication(BrowserKind browser, BridgeTimeouts timeouts = {});

    QString name() const override { return browser_.displayName(); }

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

    // What a script sees when a bridge request fails, named after `applicationName`.
    static ScriptError scriptError(const QString &applicationName, const BridgeError &error);

private:
    const QList<BridgeWindow> &snapshot();
    BridgeWindow &window(ScriptElementKey key);
    const BridgeTab &tab(ScriptElementKey key);
    [[noreturn]] void fail(const BridgeError &error) const;

    BrowserKind browser_;
    BrowserBridge bridge_;
    std::optional<QList<BridgeWindow>> windows_;
    qsizetype front_ = 0; // position in the snapshot of the window now in front
};

} // namespace pelorin
