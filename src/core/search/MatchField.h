#pragma once

#include <QHashFunctions>
#include <QString>

namespace pelorin {

// The field of a tab that produced a hit. The declaration order is the tie-break priority.
// `details` is what its row says besides the page: the window it is in and what it is doing
// (TabDetails).
enum class MatchField : quint8 { title, url, accountHint, browser, details };

// What ranking adds to the matcher's score for a hit in this field. Inline: ranking asks it for
// every field of every tab.
constexpr qint64 scoreAdjustment(MatchField field)
{
    switch (field) {
    case MatchField::title:
        return 0;
    case MatchField::url:
        return -20;
    case MatchField::accountHint:
        return -30;
    case MatchField::browser:
        return -40;
    case MatchField::details:
        return -50;
    }
    return 0;
}
// The case's own name ("title", "url", "accountHint", "browser", "details").
QString matchFieldName(MatchField field);

inline size_t qHash(MatchField field, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(field), seed);
}

} // namespace pelorin
