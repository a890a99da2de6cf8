#pragma once

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Searching bytes 64 at a time: one bit per byte, so a search is bit arithmetic. The caller
// guarantees that all 64 bytes can be read and masks off the ones past its text.
namespace pelorin::ByteBlocks {

constexpr qsizetype size = 64;

// Bit i set where bytes[i] is `wanted`, one byte at a time: for targets without SSE2, and the
// reference the vector version is held to.
inline quint64 positionsOfPortable(const char *bytes, char wanted)
{
    quint64 bits = 0;
    for (int i = 0; i < size; ++i)
        bits |= quint64(bytes[i] == wanted) << i;
    return bits;
}

// 64 bytes read once, to be searched for several bytes.
class Block {
public:
    explicit Block(const char *bytes)
#if defined(__SSE2__)
        : parts_{load(bytes), load(bytes + 16), load(bytes + 32), load(bytes + 48)}
#else
        : bytes_(bytes)
#endif
    {
    }

    // Bit i set where byte i is `wanted`.
    quint64 positionsOf(char wanted) const
    {
#if defined(__SSE2__)
        const __m128i needle = _mm_set1_epi8(wanted);
        const auto part = [&](int i) {
            return quint64(quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(parts_[i], needle))));
        };
        return part(0) | part(1) << 16 | part(2) << 32 | part(3) << 48;
#else
        return positionsOfPortable(bytes_, wanted);
#endif
    }

private:
#if defined(__SSE2__)
    static __m128i load(const char *bytes)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
    }

    __m128i parts_[4];
#else
    const char *bytes_;
#endif
};

inline quint64 positionsOf(const char *bytes, char wanted)
{
    return Block(bytes).positionsOf(wanted);
}

// The bits of the first `count` bytes of a block.
constexpr quint64 firstBits(qsizetype count)
{
    return count >= size ? ~quint64(0) : (quint64(1) << count) - 1;
}

} // namespace pelorin::ByteBlocks
