#pragma once

#include <QMetaType>
#include <QtGlobal>

namespace pelorin {

// Asks the results list to bring a row into view. The nonce grows with every request, so two
// requests for the same row are still two changes.
struct ScrollTrigger {
    qint64 index = 0;
    qint64 nonce = 0;

    friend bool operator==(const ScrollTrigger &, const ScrollTrigger &) = default;
};

} // namespace pelorin

Q_DECLARE_METATYPE(pelorin::ScrollTrigger)
