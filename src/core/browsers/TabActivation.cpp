#include "core/browsers/TabActivation.h"

#include "core/browsers/TabProviderError.h"

#include <QUnhandledException>
#include <stdexcept>

namespace pelorin {

QString TabActivation::failureDescription() const
{
    if (outcome != Outcome::failed || !error)
        return {};
    std::exception_ptr thrown = error;
    // A task run by QtConcurrent wraps what it threw.
    try {
        std::rethrow_exception(thrown);
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            thrown = wrapped.exception();
    } catch (...) {
    }
    try {
        std::rethrow_exception(thrown);
    } catch (const TabProviderError &failure) {
        return failure.description();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
    }
    return QStringLiteral("The browser could not bring the tab to the front.");
}

} // namespace pelorin
