#include "core/browsers/SqliteReadOnlyDatabase.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace pelorin {

SqliteReadOnlyDatabase::SqliteReadOnlyDatabase(const QString &path, Source source)
{
    // Only a regular file is opened: opening a FIFO planted under the expected name would wait
    // for a writer forever.
    if (!QFileInfo(path).isFile())
        return;
    // The path goes in as is, except the three characters that SQLite's URI parser reads as
    // syntax: a folder named "a?mode=…" or "b#c" must still name that folder, not change the open.
    QByteArray escaped = path.toUtf8();
    escaped.replace("%", "%25").replace("?", "%3f").replace("#", "%23");
    const QByteArray uri =
        "file:" + escaped + (source == Source::immutable ? "?immutable=1" : "?mode=ro");
    isOpen_ = sqlite3_open_v2(uri.constData(), &connection_,
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                              nullptr) == SQLITE_OK;
}

SqliteReadOnlyDatabase::~SqliteReadOnlyDatabase()
{
    finalize();
    // SQLite may hand back a handle even when the open failed; it must be closed as well.
    if (connection_)
        sqlite3_close(connection_);
}

void SqliteReadOnlyDatabase::finalize()
{
    if (statement_) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

bool SqliteReadOnlyDatabase::prepare(const char *sql)
{
    finalize();
    if (!isOpen_)
        return false;
    return sqlite3_prepare_v2(connection_, sql, -1, &statement_, nullptr) == SQLITE_OK &&
           statement_ != nullptr;
}

void SqliteReadOnlyDatabase::bindInt(int index, int value)
{
    sqlite3_bind_int(statement_, index, value);
}

void SqliteReadOnlyDatabase::bindText(int index, const QString &value)
{
    sqlite3_bind_text(statement_, index, value.toUtf8().constData(), -1, SQLITE_TRANSIENT);
}

bool SqliteReadOnlyDatabase::step()
{
    return statement_ && sqlite3_step(statement_) == SQLITE_ROW;
}

std::optional<QString> SqliteReadOnlyDatabase::text(int column) const
{
    const unsigned char *value = sqlite3_column_text(statement_, column);
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(value));
}

QByteArray SqliteReadOnlyDatabase::blob(int column) const
{
    const void *data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (!data || size <= 0)
        return {};
    return QByteArray(static_cast<const char *>(data), size);
}

} // namespace pelorin
