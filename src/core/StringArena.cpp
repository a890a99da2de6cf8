#include "core/StringArena.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pelorin {

namespace {

// Widens the leading ASCII of `bytes` into `out`, sixteen bytes at a time where SSE2 is there;
// returns how many bytes that was. Most texts are ASCII to the end and need no decoder.
qsizetype widenAscii(const char *bytes, qsizetype size, char16_t *out)
{
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        if (_mm_movemask_epi8(sixteen) != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(sixteen, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8),
                         _mm_unpackhi_epi8(sixteen, zero));
    }
#endif
    for (; i < size && static_cast<unsigned char>(bytes[i]) < 0x80; ++i)
        out[i] = char16_t(bytes[i]);
    return i;
}

} // namespace

StringArena::StringArena(qsizetype texts, qsizetype codeUnits)
    : buffer_(texts + codeUnits, Qt::Uninitialized)
{
}

QString StringArena::fromUtf8(std::string_view text)
{
    const auto bytes = QByteArrayView(text.data(), qsizetype(text.size()));
    if (buffer_.size() - used_ < bytes.size() + 1)
        return QString::fromUtf8(bytes);
    // The buffer is never changed through `buffer_` (that would detach it); the strings point
    // into it, each followed by the terminator QString promises.
    QStringPrivate &whole = buffer_.data_ptr();
    char16_t *begin = whole.data() + used_;
    const qsizetype ascii = widenAscii(bytes.data(), bytes.size(), begin);
    char16_t *end = begin + ascii;
    if (ascii < bytes.size()) {
        end = reinterpret_cast<char16_t *>(
            decoder_.appendToBuffer(reinterpret_cast<QChar *>(end), bytes.sliced(ascii)));
    }
    *end = u'\0';
    used_ = end + 1 - whole.data();
    whole.d_ptr()->ref();
    return QString(QStringPrivate(whole.d_ptr(), begin, end - begin));
}

} // namespace pelorin
