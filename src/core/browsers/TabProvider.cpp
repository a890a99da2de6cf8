#include "core/browsers/TabProvider.h"

namespace pelorin {

QFuture<void> TabProvider::close(const Tab &tab)
{
    return QtFuture::makeExceptionalFuture(std::make_exception_ptr(TabProviderError::scriptFailed(
        tab.browser.bundleID(),
        QStringLiteral("Pelorin cannot close tabs of %1.").arg(tab.browser.displayName()))));
}

} // namespace pelorin
