#pragma once

#include <QtGlobal>

// Fast paths for the ASCII most texts are made of. Each function converts the leading ASCII of
// its input, stops at the first unit or byte outside it and returns how many it converted; the
// caller takes the rest the general way. Plain loops: hand-written SIMD here bought no
// measurable share of ranking or of a whole `rank` run.
namespace pelorin::AsciiText {

constexpr char lower(char16_t unit)
{
    return char(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit);
}

// UTF-16 units to UTF-8 bytes.
qsizetype narrow(const char16_t *units, qsizetype size, char *out);
// UTF-16 units to lower-case UTF-8 bytes.
qsizetype narrowLowered(const char16_t *units, qsizetype size, char *out);

} // namespace pelorin::AsciiText
