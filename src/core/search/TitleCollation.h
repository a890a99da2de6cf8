#pragma once

#include <QLocale>
#include <QString>
#include <span>
#include <vector>

namespace pelorin {

// Orders titles case-insensitively under a locale, as QCollator::compare does.
//
// In a real locale that takes ICU collation keys. In the C locale QCollator compares folded
// UTF-16, but its keys would be the raw UTF-8 bytes, case and all; there each title gets a key
// of its folded UTF-16 units instead.
class TitleCollation {
public:
    explicit TitleCollation(const QLocale &locale);

    // Each title's place among `titles`, by position: 0 for the first in order, titles that
    // compare equal sharing one. The titles may be sorted in parallel.
    std::vector<qint32> ranks(std::span<const QString *const> titles) const;

private:
    QLocale locale_;
};

} // namespace pelorin
