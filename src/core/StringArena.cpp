#include "core/StringArena.h"

#include "core/AsciiText.h"

namespace pelorin {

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
    // Most texts are ASCII to the end and need no decoder.
    const qsizetype ascii = AsciiText::widen(bytes.data(), bytes.size(), begin);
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
