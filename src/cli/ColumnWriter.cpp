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

ColumnWriter &ColumnWriter::text(QStringView text)
{
    startColumn();
    char *begin = reserve(utf8_.requiredSpace(text.size()));
    // Most texts are ASCII to the end and need no encoder.
    const qsizetype ascii =
        AsciiText::narrow(reinterpret_cast<const char16_t *>(text.data()), text.size(), begin);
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
