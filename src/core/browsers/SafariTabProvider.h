#pragma once

#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/TabProvider.h"

namespace pelorin {

// Safari's tabs, read and activated by script. Safari tabs have no identifiers of their own: a tab
// is found again by its window's identifier and its URL.
class SafariTabProvider final : public TabProvider {
public:
    explicit SafariTabProvider(const AppleScriptRunner &runner);

    BrowserKind browser() const override { return BrowserKind::safari; }
    QFuture<QList<Tab>> fetchTabs() override;
    QFuture<ActivatedWindow> activate(const Tab &tab) override;

    static QList<Tab> parse(const ScriptDescriptorPointer &descriptor);
    // By window identifier when the tab has one, else by position.
    static QString activationScript(const Tab &tab);

private:
    const AppleScriptRunner *runner_;
};

} // namespace pelorin
