#include "core/AsciiText.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pelorin::AsciiText {

namespace {

template <bool lowered> qsizetype narrowed(const char16_t *units, qsizetype size, char *out)
{
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i nonAscii = _mm_set1_epi16(qint16(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    const __m128i beforeA = _mm_set1_epi16(u'A' - 1);
    const __m128i afterZ = _mm_set1_epi16(u'Z' + 1);
    const __m128i caseBit = _mm_set1_epi16(u'a' - u'A');
    const auto convert = [&](__m128i eight) {
        if constexpr (!lowered)
            return eight;
        const __m128i upper =
            _mm_and_si128(_mm_cmpgt_epi16(eight, beforeA), _mm_cmplt_epi16(eight, afterZ));
        return _mm_add_epi16(eight, _mm_and_si128(upper, caseBit));
    };
    for (; i + 16 <= size; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i + 8));
        const __m128i outside = _mm_and_si128(_mm_or_si128(low, high), nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(outside, zero)) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_packus_epi16(convert(low), convert(high)));
    }
#endif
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
