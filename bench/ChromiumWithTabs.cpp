#include "ChromiumWithTabs.h"

#include <QElapsedTimer>
#include <algorithm>
#include <limits>

namespace pelorin::bench {

bool openTabs(const test::BridgedChromium &browser, int windows, int tabsPerWindow,
              const TabURL &url)
{
    const BrowserBridge bridge = browser.bridge();
    const QString socket = browser.firstSocket();
    for (int w = 0; w < windows; ++w) {
        qint64 windowId = 0;
        if (w == 0) {
            const auto existing = bridge.windows();
            if (!std::holds_alternative<QList<BridgeWindow>>(existing))
                return false;
            windowId = std::get<QList<BridgeWindow>>(existing).first().id;
        } else {
            const auto opened = bridge.openWindow(socket, url(w, 0));
            if (!std::holds_alternative<BrowserBridge::Opened>(opened))
                return false;
            windowId = std::get<BrowserBridge::Opened>(opened).windowId;
        }
        for (int t = 1; t < tabsPerWindow; ++t)
            bridge.openTab(socket, windowId, url(w, t));
    }
    return true;
}

void settle(const test::BridgedChromium &browser)
{
    const BrowserBridge bridge = browser.bridge();
    qint64 fastest = std::numeric_limits<qint64>::max();
    int steady = 0;
    for (int round = 0; round < 200 && steady < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        bridge.windows();
        const qint64 took = timer.nsecsElapsed();
        fastest = std::min(fastest, took);
        steady = took <= fastest * 3 / 2 ? steady + 1 : 0;
    }
}

} // namespace pelorin::bench
