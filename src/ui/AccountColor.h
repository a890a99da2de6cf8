#pragma once

#include <QColor>
#include <QString>
#include <array>

namespace pelorin {

// The colour of an account hint's badge: the same hint gets the same colour on every run and
// every machine.
namespace AccountColor {

inline constexpr std::size_t paletteSize = 10;

// The ten opaque sRGB colours, in palette order.
const std::array<QColor, paletteSize> &palette();
// The palette entry of a hint: djb2 over its UTF-8 bytes, modulo the palette size.
std::size_t paletteIndex(const QString &accountHint);
QColor color(const QString &accountHint);

} // namespace AccountColor

} // namespace pelorin
