#include "cli/ColumnWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pelorin::cli {

namespace {

// Narrows the leading ASCII of `units` into `out`, sixteen units at a time where SSE2 is there;
// returns how many units that was. Most texts are ASCII to the end and need no encoder.
qsizetype narrowAscii(const char16_t *units, qsizetype size, char *out)
{
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i nonAscii = _mm_set1_epi16(qint16(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i + 8));
        const __m128i outside = _mm_and_si128(_mm_or_si128(low, high), nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(outside, zero)) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < size && units[i] < 0x80; ++i)
        out[i] = char(units[i]);
    return i;
}

} // namespace

ColumnWriter::ColumnWriter(qsizetype expectedBytes)
{
    buffer_.reserve(expectedBytes);
}

char *ColumnWriter::reserve(qsizetype bytes)
{
    const qsizetype size = buffer_.size();
    if (buffer_.capacity() - size < bytes)
        buffer_.reserve(std::max(size + bytes, 2 * buffer_.capacity()));
    return buffer_.data() + size;
}

void ColumnWriter::startColumn()
{
    if (lineStarted_)
        buffer_.append('\t');
    lineStarted_ = true;
}

ColumnWriter &ColumnWriter::text(QStringView text)
{
    startColumn();
    char *begin = reserve(utf8_.requiredSpace(text.size()));
    const qsizetype ascii =
        narrowAscii(reinterpret_cast<const char16_t *>(text.data()), text.size(), begin);
    char *end = begin + ascii;
    if (ascii < text.size())
        end = utf8_.appendToBuffer(end, text.sliced(ascii));
    // These bytes never occur inside a multi-byte UTF-8 sequence.
    std::replace_if(
        begin, end, [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    buffer_.resize(end - buffer_.constData());
    return *this;
}

ColumnWriter &ColumnWriter::number(qint64 number)
{
    startColumn();
    appendNumber(number);
    return *this;
}

ColumnWriter &ColumnWriter::numbers(std::span<const qsizetype> numbers)
{
    startColumn();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            buffer_.append(',');
        appendNumber(numbers[i]);
    }
    return *this;
}

void ColumnWriter::appendNumber(qint64 number)
{
    char digits[24];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), number);
    buffer_.append(digits, written.ptr - digits);
}

void ColumnWriter::endLine()
{
    buffer_.append('\n');
    lineStarted_ = false;
}

} // namespace pelorin::cli
