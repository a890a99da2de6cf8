#include "cli/ColumnWriter.h"

#include "core/AsciiText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace pelorin::cli {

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

namespace {

// What a terminal would act on rather than show: C0 and C1 controls, DEL, and the bidi
// embeddings, overrides and isolates, which reorder the rest of the line (a title could make
// "evil.test" read as "test.live"). The left-to-right and right-to-left marks stay: they only
// settle the direction of neutral characters next to them, and right-to-left titles use them.
// Every such character is at most three UTF-8 bytes: the byte it starts with and how many
// follow, with the test of the whole sequence.
bool isControlSequence(const char *at, const char *end, int &length)
{
    const auto byte = [&](int i) { return static_cast<unsigned char>(at[i]); };
    if (byte(0) < 0x20 || byte(0) == 0x7F) {
        length = 1;
        return true;
    }
    if (byte(0) == 0xC2 && end - at >= 2 && byte(1) >= 0x80 && byte(1) <= 0x9F) {
        length = 2; // U+0080 to U+009F
        return true;
    }
    if (byte(0) == 0xE2 && end - at >= 3 &&
        ((byte(1) == 0x80 && byte(2) >= 0xAA && byte(2) <= 0xAE) ||  // U+202A to U+202E
         (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9))) { // U+2066 to U+2069
        length = 3;
        return true;
    }
    return false;
}

bool mayHoldControls(const char *begin, const char *end)
{
    return std::any_of(begin, end, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || byte == 0xC2 || byte == 0xE2;
    });
}

constexpr char replacementCharacter[] = "\xEF\xBF\xBD"; // U+FFFD

} // namespace

ColumnWriter &ColumnWriter::text(QStringView text)
{
    startColumn();
    const qsizetype start = buffer_.size();
    char *begin = reserve(utf8_.requiredSpace(text.size()));
    // Most texts are ASCII to the end and need no encoder.
    const qsizetype ascii =
        AsciiText::narrow(reinterpret_cast<const char16_t *>(text.data()), text.size(), begin);
    char *end = begin + ascii;
    if (ascii < text.size())
        end = utf8_.appendToBuffer(end, text.sliced(ascii));
    const bool controls = mayHoldControls(begin, end);
    buffer_.resize(end - buffer_.constData());
    if (controls)
        replaceControls(start);
    return *this;
}

// Tabs and line breaks become spaces, so columns stay columns; other controls become U+FFFD,
// so they show without acting. The column from `start` is rewritten in place.
void ColumnWriter::replaceControls(qsizetype start)
{
    const QByteArray column = buffer_.sliced(start);
    buffer_.truncate(start);
    const char *at = column.constData();
    const char *const end = at + column.size();
    while (at < end) {
        int length = 0;
        if (!isControlSequence(at, end, length)) {
            buffer_.append(*at++);
            continue;
        }
        if (*at == '\t' || *at == '\n' || *at == '\r')
            buffer_.append(' ');
        else
            buffer_.append(replacementCharacter);
        at += length;
    }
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
