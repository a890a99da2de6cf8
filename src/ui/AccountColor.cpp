#include "ui/AccountColor.h"

namespace pelorin::AccountColor {

const std::array<QColor, paletteSize> &palette()
{
    static const std::array<QColor, paletteSize> colors{
        QColor::fromRgbF(0.42f, 0.55f, 0.72f), QColor::fromRgbF(0.50f, 0.65f, 0.52f),
        QColor::fromRgbF(0.78f, 0.60f, 0.42f), QColor::fromRgbF(0.62f, 0.52f, 0.72f),
        QColor::fromRgbF(0.78f, 0.52f, 0.58f), QColor::fromRgbF(0.42f, 0.62f, 0.63f),
        QColor::fromRgbF(0.50f, 0.54f, 0.70f), QColor::fromRgbF(0.72f, 0.48f, 0.45f),
        QColor::fromRgbF(0.70f, 0.65f, 0.45f), QColor::fromRgbF(0.52f, 0.60f, 0.48f),
    };
    return colors;
}

std::size_t paletteIndex(const QString &accountHint)
{
    quint64 hash = 5381; // wraps modulo 2^64 by unsigned arithmetic
    for (const char byte : accountHint.toUtf8())
        hash = hash * 33 + static_cast<quint8>(byte);
    return static_cast<std::size_t>(hash % paletteSize);
}

QColor color(const QString &accountHint)
{
    return palette()[paletteIndex(accountHint)];
}

} // namespace pelorin::AccountColor
