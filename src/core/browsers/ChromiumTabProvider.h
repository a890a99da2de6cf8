#pragma once

#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/ChromeProfileRegistry.h"
#include "core/browsers/TabProvider.h"

#include <functional>

namespace pelorin {

// The tabs of one Chromium-family browser, read and activated by script. For Google Chrome each
// window also gets the profile (account) its tabs' history points at.
class ChromiumTabProvider final : public TabProvider {
public:
    using ProfileLookup =
        std::function<QMap<qint64, QString>(const QList<ChromeProfileRegistry::WindowURLs> &)>;

    // `browser` must be of the Chromium family.
    ChromiumTabProvider(BrowserKind browser, const AppleScriptRunner &runner);

    BrowserKind browser() const override { return browser_; }
    QFuture<QList<Tab>> fetchTabs() override;
    QFuture<void> activate(const Tab &tab) override;

    // The answer of the fetch script as tabs; account hints come from `profiles` for Chrome only.
    static QList<Tab> parse(BrowserKind browser, const ScriptDescriptorPointer &descriptor,
                            const ProfileLookup &profiles = chromeProfiles);
    // The script that brings `tab` forward: by tab identifier when it has one, else by position.
    static QString activationScript(BrowserKind browser, const Tab &tab);

private:
    // The profile registry's answer from Chrome's own files.
    static QMap<qint64, QString>
    chromeProfiles(const QList<ChromeProfileRegistry::WindowURLs> &windows);

    BrowserKind browser_;
    const AppleScriptRunner *runner_;
};

} // namespace pelorin
