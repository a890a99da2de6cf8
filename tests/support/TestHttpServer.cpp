#include "support/TestHttpServer.h"

#include <QTcpSocket>

namespace pelorin::test {

bool TestHttpServer::listen()
{
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { answer(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return server_.listen(QHostAddress::LocalHost, 0);
}

void TestHttpServer::serve(const QString &host, const QString &path, const QByteArray &contentType,
                           const QByteArray &body)
{
    responses_.insert(host + path, {contentType, body});
}

void TestHttpServer::answer(QTcpSocket *socket)
{
    const QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QString path = QString::fromLatin1(lines.first().trimmed().split(' ').value(1));
    QString host;
    for (const QByteArray &line : lines) {
        if (line.toLower().startsWith("host:"))
            host = QString::fromLatin1(line.mid(5).trimmed()).section(u':', 0, 0).toLower();
    }
    requests_ << host + path;

    const auto found = responses_.constFind(host + path);
    QByteArray reply;
    if (found == responses_.cend()) {
        reply = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        reply = "HTTP/1.0 200 OK\r\nContent-Type: " + found->contentType +
                "\r\nContent-Length: " + QByteArray::number(found->body.size()) +
                "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + found->body;
    }
    socket->write(reply);
    socket->disconnectFromHost();
}

} // namespace pelorin::test
