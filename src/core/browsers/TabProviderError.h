#pragma once

#include <QMetaType>
#include <QString>
#include <exception>

namespace pelorin {

// The one error type of the tab sources. Always names the browser by bundle identifier.
class TabProviderError {
public:
    enum class Kind { notAuthorized, scriptFailed, invalidResponse };

    static TabProviderError notAuthorized(const QString &bundleID);
    static TabProviderError scriptFailed(const QString &bundleID, const QString &message);
    static TabProviderError invalidResponse(const QString &bundleID);

    Kind kind() const { return kind_; }
    const QString &bundleID() const { return bundleID_; }
    // Empty except for scriptFailed.
    const QString &message() const { return message_; }

    // The user-facing text.
    QString description() const;
    // The case name and fields, for log lines.
    QString debugDescription() const;

    // A failure that crossed a thread pool arrives wrapped: the error inside, however deep.
    static std::exception_ptr unwrapped(const std::exception_ptr &error);
    // The user-facing text of whatever a tab source's future failed with, unwrapped; `fallback`
    // for an exception that says nothing.
    static QString describe(const std::exception_ptr &error, const QString &fallback);

    friend bool operator==(const TabProviderError &, const TabProviderError &) = default;

private:
    TabProviderError(Kind kind, QString bundleID, QString message);

    Kind kind_;
    QString bundleID_;
    QString message_;
};

} // namespace pelorin

Q_DECLARE_METATYPE(pelorin::TabProviderError)
