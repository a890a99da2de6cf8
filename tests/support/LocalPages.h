#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace pelorin::test {

// Pages with chosen titles, served over HTTP on 127.0.0.1 by Python's file server: Firefox will
// not let an extension open data: or file: pages.
class LocalPages {
public:
    LocalPages() = default;
    ~LocalPages();
    LocalPages(const LocalPages &) = delete;
    LocalPages &operator=(const LocalPages &) = delete;

    // False when the server did not say within 30 s which port it serves on.
    bool start();
    // The address of a new page whose title is `title`, with `icon` (a file served here) as its
    // favicon when given.
    QString page(const QString &title, const QString &icon = {});
    bool serve(const QString &name, const QByteArray &contents);
    int port() const { return port_; }

private:
    QTemporaryDir folder_;
    QProcess server_;
    int port_ = 0;
    int pages_ = 0;
};

} // namespace pelorin::test
