#include "support/DevToolsClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrl>
#include <memory>

namespace pelorin::test {

bool DevToolsClient::connectTo(int port, const QString &browserPath, int timeoutMs)
{
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_,
                     [this](const QString &message) {
                         answers_ << QJsonDocument::fromJson(message.toUtf8()).object();
                     });
    socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(browserPath)));
    return QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::ConnectedState; },
                           timeoutMs);
}

void DevToolsClient::send(const QString &method, const QJsonObject &params)
{
    const QJsonObject message{{"id", nextID_++}, {"method", method}, {"params", params}};
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson()));
}

std::optional<QJsonObject> DevToolsClient::call(const QString &method, const QJsonObject &params,
                                                int timeoutMs)
{
    const int id = nextID_;
    send(method, params);
    std::optional<QJsonObject> result;
    (void)QTest::qWaitFor(
        [&] {
            for (const QJsonObject &answer : answers_) {
                if (answer.value(QStringLiteral("id")).toInt() == id) {
                    if (answer.contains(QStringLiteral("result")))
                        result = answer.value(QStringLiteral("result")).toObject();
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return result;
}

bool DevToolsClient::closePage(const QString &url)
{
    const std::optional<QJsonObject> targets = call(QStringLiteral("Target.getTargets"));
    if (!targets)
        return false;
    for (const QJsonValue &value : targets->value(QStringLiteral("targetInfos")).toArray()) {
        const QJsonObject target = value.toObject();
        if (target.value(QStringLiteral("type")) == QStringLiteral("page") &&
            target.value(QStringLiteral("url")) == url) {
            return call(QStringLiteral("Target.closeTarget"),
                        {{QStringLiteral("targetId"), target.value(QStringLiteral("targetId"))}})
                .has_value();
        }
    }
    return false;
}

std::optional<QJsonArray> DevToolsClient::listTargets(int port, int timeoutMs)
{
    QNetworkAccessManager network;
    const std::unique_ptr<QNetworkReply> reply(network.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port)))));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, timeoutMs) ||
        reply->error() != QNetworkReply::NoError) {
        return std::nullopt;
    }
    const QJsonDocument list = QJsonDocument::fromJson(reply->readAll());
    if (!list.isArray())
        return std::nullopt;
    return list.array();
}

} // namespace pelorin::test
