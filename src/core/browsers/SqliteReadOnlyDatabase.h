#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace pelorin {

// A read-only connection to a browser database, opened through an immutable URI so that SQLite
// neither takes nor checks file locks while the browser has the file open. The connection and its
// one statement are released on every path when the object goes.
class SqliteReadOnlyDatabase {
public:
    // immutable: the browser's own file, read without locks and without its write-ahead log.
    // privateCopy: a copy only we use, read with its write-ahead log ("-wal" beside it).
    enum class Source { immutable, privateCopy };

    // Opens "file:" + path + "?immutable=1" (or "?mode=ro" for a private copy) read-only, in
    // multi-thread mode. Check isOpen().
    explicit SqliteReadOnlyDatabase(const QString &path, Source source = Source::immutable);
    ~SqliteReadOnlyDatabase();
    SqliteReadOnlyDatabase(const SqliteReadOnlyDatabase &) = delete;
    SqliteReadOnlyDatabase &operator=(const SqliteReadOnlyDatabase &) = delete;

    bool isOpen() const { return isOpen_; }
    // Prepares the statement (replacing an earlier one); false when SQLite refuses it.
    bool prepare(const char *sql);
    void bindInt(int index, int value);
    void bindText(int index, const QString &value);
    // True while the statement yields a row; any other result (done or an error) ends the rows.
    bool step();

    // The UTF-8 text of a column, or nothing for NULL.
    std::optional<QString> text(int column) const;
    // The bytes of a blob column, copied out of SQLite's buffer; empty for NULL or zero bytes.
    QByteArray blob(int column) const;

private:
    void finalize();

    sqlite3 *connection_ = nullptr;
    sqlite3_stmt *statement_ = nullptr;
    bool isOpen_ = false;
};

} // namespace pelorin
