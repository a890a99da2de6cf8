#pragma once

#include <QByteArray>
#include <QList>
#include <QStringConverter>
#include <QStringView>
#include <span>

namespace pelorin::cli {

// Builds the commands' tab-separated output lines straight into one buffer, with no temporary
// string per field: `rank` prints thousands of lines and must not spend its time allocating.
class ColumnWriter {
public:
    explicit ColumnWriter(qsizetype expectedBytes = 0);

    // Each call adds one column to the current line.
    // UTF-8 that a terminal shows as it is: tabs and line breaks become spaces, so columns
    // stay columns; other controls and bidi overrides become U+FFFD, so a page title cannot
    // move the cursor, retitle the terminal or reorder the line.
    ColumnWriter &text(QStringView text);
    ColumnWriter &number(qint64 number);
    // "0,3,4"
    ColumnWriter &numbers(std::span<const qsizetype> numbers);
    void endLine();

    QByteArray take() { return std::move(buffer_); }

private:
    // Room for `bytes` more; returns where they go.
    char *reserve(qsizetype bytes);
    void startColumn();
    void replaceControls(qsizetype start);
    void appendNumber(qint64 number);

    QByteArray buffer_;
    QStringEncoder utf8_{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    bool lineStarted_ = false;
};

} // namespace pelorin::cli
