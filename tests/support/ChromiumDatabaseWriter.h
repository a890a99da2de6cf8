#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct sqlite3;

namespace pelorin::test {

// Writes History and Favicons databases with Chromium's own table layout, for the cases real
// browsing cannot produce on demand.
class ChromiumDatabaseWriter {
public:
    enum class Layout { history, favicons, historyWithoutURLs };

    // Creates the file (and its folders) afresh with the given layout.
    ChromiumDatabaseWriter(const QString &path, Layout layout);
    ~ChromiumDatabaseWriter();
    ChromiumDatabaseWriter(const ChromiumDatabaseWriter &) = delete;
    ChromiumDatabaseWriter &operator=(const ChromiumDatabaseWriter &) = delete;

    // A History row; a null url writes SQL NULL.
    void addVisit(const std::optional<QString> &url, qint64 lastVisitTime);
    // A Favicons bitmap of the given width mapped to the page; returns the icon id.
    qint64 addFavicon(const QString &pageURL, const QByteArray &imageData, int width);
    // Maps another page to an existing icon.
    void mapPage(const QString &pageURL, qint64 iconID);
    void addBitmap(qint64 iconID, const QByteArray &imageData, int width);

    void begin();
    void commit();

private:
    void exec(const char *sql);

    sqlite3 *db_ = nullptr;
};

// A tiny valid PNG of one colour, so bytes and width can be told apart.
QByteArray solidPNG(int width, quint32 rgb);
// The width in a PNG's header, or -1.
int pngWidth(const QByteArray &png);

} // namespace pelorin::test
