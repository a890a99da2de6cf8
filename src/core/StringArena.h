#pragma once

#include <QString>
#include <QStringDecoder>
#include <string_view>

namespace pelorin {

// Makes many strings in one allocation. Each string shares the arena's buffer, which lives as
// long as any of them does, and behaves as any QString: changing one copies it first. Reading
// thousands of texts then costs one allocation instead of one each.
class StringArena {
public:
    // Room for texts of `codeUnits` UTF-16 code units in all, their terminators not counted.
    StringArena(qsizetype texts, qsizetype codeUnits);

    // `text` is valid UTF-8, which never needs more UTF-16 code units than it has bytes. A text
    // that no longer fits is made on its own.
    QString fromUtf8(std::string_view text);

private:
    QString buffer_;
    qsizetype used_ = 0;
    QStringDecoder decoder_{QStringDecoder::Utf8, QStringConverter::Flag::Stateless};
};

} // namespace pelorin
