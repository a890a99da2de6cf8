#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWebSocket>
#include <optional>

namespace pelorin::test {

// A minimal Chrome DevTools protocol client over the browser target's WebSocket. Calls wait with
// the event loop running.
class DevToolsClient {
public:
    bool connectTo(int port, const QString &browserPath, int timeoutMs = 10'000);
    // The call's result, or nothing on an error answer or a timeout.
    std::optional<QJsonObject> call(const QString &method, const QJsonObject &params = {},
                                    int timeoutMs = 15'000);
    // Closes the page showing `url`; false when no page shows it or the browser refuses.
    bool closePage(const QString &url);
    // Sends without waiting for an answer (Browser.close may never answer).
    void send(const QString &method, const QJsonObject &params = {});
    // The browser's targets as its HTTP endpoint lists them (/json/list), with what the protocol
    // does not tell, such as a page's favicon URL; nothing on an error or a timeout.
    static std::optional<QJsonArray> listTargets(int port, int timeoutMs = 10'000);

private:
    QWebSocket socket_;
    int nextID_ = 1;
    QList<QJsonObject> answers_;
};

} // namespace pelorin::test
