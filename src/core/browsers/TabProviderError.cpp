#include "core/browsers/TabProviderError.h"

#include "core/PlatformTexts.h"

#include <QUnhandledException>

namespace pelorin {

TabProviderError::TabProviderError(Kind kind, QString bundleID, QString message)
    : kind_(kind)
    , bundleID_(std::move(bundleID))
    , message_(std::move(message))
{
}

TabProviderError TabProviderError::notAuthorized(const QString &bundleID)
{
    return {Kind::notAuthorized, bundleID, {}};
}

TabProviderError TabProviderError::scriptFailed(const QString &bundleID, const QString &message)
{
    return {Kind::scriptFailed, bundleID, message};
}

TabProviderError TabProviderError::invalidResponse(const QString &bundleID)
{
    return {Kind::invalidResponse, bundleID, {}};
}

QString TabProviderError::description() const
{
    switch (kind_) {
    case Kind::notAuthorized:
        return QStringLiteral("Pelorin is not allowed to control ") + bundleID_ +
               QStringLiteral(". ") + PlatformTexts::current().enableAutomationHint;
    case Kind::scriptFailed:
        return QStringLiteral("Script failed for ") + bundleID_ + QStringLiteral(": ") + message_;
    case Kind::invalidResponse:
        return QStringLiteral("Unexpected AppleScript response from ") + bundleID_;
    }
    return {};
}

QString TabProviderError::debugDescription() const
{
    switch (kind_) {
    case Kind::notAuthorized:
        return QStringLiteral("notAuthorized(bundleID: \"") + bundleID_ + QStringLiteral("\")");
    case Kind::scriptFailed:
        return QStringLiteral("scriptFailed(bundleID: \"") + bundleID_ +
               QStringLiteral("\", message: \"") + message_ + QStringLiteral("\")");
    case Kind::invalidResponse:
        return QStringLiteral("invalidResponse(bundleID: \"") + bundleID_ + QStringLiteral("\")");
    }
    return {};
}

std::exception_ptr TabProviderError::unwrapped(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            return unwrapped(wrapped.exception());
    } catch (...) {
    }
    return error;
}

QString TabProviderError::describe(const std::exception_ptr &error, const QString &fallback)
{
    try {
        if (const std::exception_ptr inner = unwrapped(error))
            std::rethrow_exception(inner);
    } catch (const TabProviderError &failure) {
        return failure.description();
    } catch (const std::exception &failure) {
        return QString::fromLocal8Bit(failure.what());
    } catch (...) {
    }
    return fallback;
}

} // namespace pelorin
