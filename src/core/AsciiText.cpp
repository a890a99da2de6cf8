#include "core/AsciiText.h"

namespace pelorin::AsciiText {

namespace {

template <bool lowered> qsizetype narrowed(const char16_t *units, qsizetype size, char *out)
{
    qsizetype i = 0;
    for (; i < size && units[i] < 0x80; ++i)
        out[i] = lowered ? lower(units[i]) : char(units[i]);
    return i;
}

} // namespace

qsizetype narrow(const char16_t *units, qsizetype size, char *out)
{
    return narrowed<false>(units, size, out);
}

qsizetype narrowLowered(const char16_t *units, qsizetype size, char *out)
{
    return narrowed<true>(units, size, out);
}

} // namespace pelorin::AsciiText
