#include "support/ExpectedTabs.h"

#include <QJsonObject>

namespace pelorin::test {

QJsonArray expectedTabs(const QString &browser, const QList<BridgeWindow> &windows)
{
    QJsonArray tabs;
    for (qsizetype w = 0; w < windows.size(); ++w) {
        for (qsizetype t = 0; t < windows[w].tabs.size(); ++t) {
            const BridgeTab &tab = windows[w].tabs[t];
            const QString windowID = windows[w].qualifiedID().text();
            const QString tabID = QString::number(tab.id);
            tabs.append(QJsonObject{
                {"id", QStringLiteral("%1|w%2|t%3").arg(browser, windowID, tabID)},
                {"browser", browser},
                {"windowIndex", double(w + 1)},
                {"tabIndex", double(t + 1)},
                {"title", tab.title},
                {"url", tab.url},
                {"accountHint", QJsonValue()},
                {"windowID", windowID},
                {"tabID", tabID},
                {"active", false},
                {"audible", false},
                {"muted", false},
                {"pinned", false},
            });
        }
    }
    return tabs;
}

} // namespace pelorin::test
