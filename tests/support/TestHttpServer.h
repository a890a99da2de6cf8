#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>

namespace pelorin::test {

// A small HTTP/1.0 server on 127.0.0.1 that serves fixed responses by host name and path, and
// records what was asked ("host/path").
class TestHttpServer {
public:
    bool listen();
    quint16 port() const { return server_.serverPort(); }

    void serve(const QString &host, const QString &path, const QByteArray &contentType,
               const QByteArray &body);
    QStringList requests() const { return requests_; }

private:
    struct Response {
        QByteArray contentType;
        QByteArray body;
    };
    void answer(QTcpSocket *socket);

    QTcpServer server_;
    QHash<QString, Response> responses_;
    QStringList requests_;
};

} // namespace pelorin::test
