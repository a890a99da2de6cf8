#pragma once

#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/ChromeProfileRegistry.h"
#include "core/browsers/TabProvider.h"
#include "core/host/TabActivator.h"
#include "core/host/TabCloser.h"

#include <functional>

namespace pelorin {

// The tabs of one browser with the Chromium family's object model (that family, and Firefox through
// our bridge), read by script, each with its state (active, audible, muted, pinned, last used) as
// far as the browser's model tells. A tab the direct activator reaches is activated through it, in
// one exchange with its browser; any other by script. Tabs are closed through the closer alone: the
// object model has no way to close one. For Google Chrome each window also gets the profile
// (account) its tabs' history points at.
class ChromiumTabProvider final : public TabProvider {
public:
    using ProfileLookup =
        std::function<QMap<qint64, QString>(const QList<ChromeProfileRegistry::WindowURLs> &)>;

    // `browser` must be one our bridge reaches; `profiles` names Google Chrome's windows;
    // `directActivation` and `closer`, when given, must outlive the provider.
    ChromiumTabProvider(BrowserKind browser, const AppleScriptRunner &runner,
                        ProfileLookup profiles = noProfiles,
                        TabActivator *directActivation = nullptr, TabCloser *closer = nullptr);

    BrowserKind browser() const override { return browser_; }
    QFuture<QList<Tab>> fetchTabs() override;
    QFuture<ActivatedWindow> activate(const Tab &tab) override;
    // Without a closer, the provider's default: the browser cannot be asked.
    QFuture<void> close(const Tab &tab) override;

    // The answer of the fetch script as tabs; account hints come from `profiles` for Chrome only.
    static QList<Tab> parse(BrowserKind browser, const ScriptDescriptorPointer &descriptor,
                            const ProfileLookup &profiles = noProfiles);
    // The script that brings `tab` forward: by tab identifier when it has one, else by position.
    static QString activationScript(BrowserKind browser, const Tab &tab);

    // Names no window.
    static QMap<qint64, QString> noProfiles(const QList<ChromeProfileRegistry::WindowURLs> &)
    {
        return {};
    }

private:
    BrowserKind browser_;
    const AppleScriptRunner *runner_;
    ProfileLookup profiles_;
    TabActivator *directActivation_;
    TabCloser *closer_;
};

} // namespace pelorin
