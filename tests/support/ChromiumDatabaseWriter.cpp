#include "support/ChromiumDatabaseWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <sqlite3.h>
#include <stdexcept>

namespace pelorin::test {

ChromiumDatabaseWriter::ChromiumDatabaseWriter(const QString &path, Layout layout)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK)
        throw std::runtime_error("cannot create " + path.toStdString());
    exec("CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR)");
    switch (layout) {
    case Layout::history:
        exec("CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT,url LONGVARCHAR,title "
             "LONGVARCHAR,visit_count INTEGER DEFAULT 0 NOT NULL,typed_count INTEGER DEFAULT 0 NOT "
             "NULL,last_visit_time INTEGER NOT NULL,hidden INTEGER DEFAULT 0 NOT NULL)");
        exec("CREATE INDEX urls_url_index ON urls (url)");
        break;
    case Layout::historyWithoutURLs:
        exec("CREATE TABLE visits(id INTEGER PRIMARY KEY,url INTEGER NOT NULL)");
        break;
    case Layout::favicons:
        exec("CREATE TABLE icon_mapping(id INTEGER PRIMARY KEY,page_url LONGVARCHAR NOT "
             "NULL,icon_id INTEGER,page_url_type INTEGER DEFAULT 0)");
        exec("CREATE TABLE favicons(id INTEGER PRIMARY KEY,url LONGVARCHAR NOT NULL,icon_type "
             "INTEGER DEFAULT 1)");
        exec("CREATE TABLE favicon_bitmaps(id INTEGER PRIMARY KEY,icon_id INTEGER NOT "
             "NULL,last_updated INTEGER DEFAULT 0,image_data BLOB,width INTEGER DEFAULT 0,height "
             "INTEGER DEFAULT 0,last_requested INTEGER DEFAULT 0)");
        exec("CREATE INDEX icon_mapping_page_url_idx ON icon_mapping(page_url)");
        exec("CREATE INDEX favicon_bitmaps_icon_id ON favicon_bitmaps(icon_id)");
        break;
    }
}

ChromiumDatabaseWriter::~ChromiumDatabaseWriter()
{
    sqlite3_close(db_);
}

void ChromiumDatabaseWriter::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

void ChromiumDatabaseWriter::begin()
{
    exec("BEGIN");
}

void ChromiumDatabaseWriter::commit()
{
    exec("COMMIT");
}

void ChromiumDatabaseWriter::addVisit(const std::optional<QString> &url, qint64 lastVisitTime)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO urls(url, title, last_visit_time) VALUES(?, '', ?)", -1,
                       &statement, nullptr);
    if (url)
        sqlite3_bind_text(statement, 1, url->toUtf8().constData(), -1, SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(statement, 1);
    sqlite3_bind_int64(statement, 2, lastVisitTime);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
}

qint64 ChromiumDatabaseWriter::addFavicon(const QString &pageURL, const QByteArray &imageData,
                                          int width)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO favicons(url) VALUES(?)", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, (pageURL + QStringLiteral("favicon.png")).toUtf8().constData(),
                      -1, SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    const qint64 iconID = sqlite3_last_insert_rowid(db_);
    mapPage(pageURL, iconID);
    addBitmap(iconID, imageData, width);
    return iconID;
}

void ChromiumDatabaseWriter::mapPage(const QString &pageURL, qint64 iconID)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO icon_mapping(page_url, icon_id) VALUES(?, ?)", -1,
                       &statement, nullptr);
    sqlite3_bind_text(statement, 1, pageURL.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, iconID);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
}

void ChromiumDatabaseWriter::addBitmap(qint64 iconID, const QByteArray &imageData, int width)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db_,
                       "INSERT INTO favicon_bitmaps(icon_id, image_data, width, height) "
                       "VALUES(?, ?, ?, ?)",
                       -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, iconID);
    if (imageData.isNull())
        sqlite3_bind_null(statement, 2);
    else
        sqlite3_bind_blob(statement, 2, imageData.constData(), int(imageData.size()),
                          SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 3, width);
    sqlite3_bind_int(statement, 4, width);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
}

namespace {

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

} // namespace

QByteArray solidPNG(int width, quint32 rgb)
{
    QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(width));
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    QByteArray pixel;
    pixel += char(rgb >> 16);
    pixel += char(rgb >> 8);
    pixel += char(rgb);
    QByteArray raw;
    for (int row = 0; row < width; ++row)
        raw += '\0' + pixel.repeated(width);
    // qCompress prefixes the zlib stream with a 4-byte length.
    const QByteArray zlib = qCompress(raw).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) + chunk("IDAT", zlib) +
           chunk("IEND", {});
}

int pngWidth(const QByteArray &png)
{
    if (png.size() < 24 || !png.startsWith("\x89PNG"))
        return -1;
    return int(qFromBigEndian<quint32>(png.constData() + 16));
}

} // namespace pelorin::test
