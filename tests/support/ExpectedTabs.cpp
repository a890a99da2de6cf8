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
            QJsonObject expected{
                {"id", QStringLiteral("%1|w%2|t%3").arg(browser, windowID, tabID)},
                {"browser", browser},
                {"windowIndex", double(w + 1)},
                {"tabIndex", double(t + 1)},
                {"title", tab.title},
                {"url", tab.url},
                {"accountHint", QJsonValue()},
                {"windowID", windowID},
                {"tabID", tabID},
                {"active", windows[w].activeTabIndex == t + 1},
                {"audible", tab.audible},
                {"muted", tab.muted},
                {"pinned", tab.pinned},
            };
            if (tab.lastAccessed)
                expected.insert(QStringLiteral("lastAccessed"), double(*tab.lastAccessed));
            tabs.append(expected);
        }
    }
    return tabs;
}

} // namespace pelorin::test
