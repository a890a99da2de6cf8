/*
 * Brings a Chromium to a known load and decides when the machine is calm enough to time anything.
 * Windows and tabs are opened through the bridge; settling then times window listings until they
 * level off, and ends by waiting for a quiet machine. That wait compares CPU readings taken a
 * second apart. No state is kept between calls.
 */
#include "ChromiumWithTabs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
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
        // Tab 0 is already there, as the start page or the page openWindow was given, so 25 tabs
        // take 24 calls.
        for (int t = 1; t < tabsPerWindow; ++t)
            bridge.openTab(socket, windowId, url(w, t));
    }
    return true;
}

// From the first line of /proc/stat.
CpuTime cpuTime()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
    CpuTime time;
    // Field 0 is the cpu label. The double space after it would add an empty field and shift the
    // indexes below, hence simplified().
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const quint64 ticks = fields[i].toULongLong();
        time.total += ticks;
        // idle and iowait are the fourth and fifth numbers
        if (i != 4 && i != 5)
            time.busy += ticks;
    }
    return time;
}

double busyPercent(const CpuTime &from, const CpuTime &to)
{
    // Equal readings would divide by zero and give 0 instead.
    return to.total > from.total
               ? 100.0 * double(to.busy - from.busy) / double(to.total - from.total)
               : 0.0;
}

void waitForQuietMachine()
{
    QElapsedTimer waited;
    waited.start();
    int quietSeconds = 0;
    while (quietSeconds < 2) {
        if (waited.hasExpired(180'000)) {
            std::fputs("app_bench: the machine stayed busy; measuring anyway\n", stderr);
            return;
        }
        const CpuTime before = cpuTime();
        QThread::msleep(1'000);
        // One busy second starts the count again: 10, 30, 10 and 10 percent take four readings.
        quietSeconds = busyPercent(before, cpuTime()) < 25.0 ? quietSeconds + 1 : 0;
    }
    std::fprintf(stderr, "app_bench: the machine was quiet after %.0f s\n",
                 double(waited.elapsed()) / 1000.0);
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
        // The minimum already includes this round, so the first round counts as steady. With a
        // fastest of 100 ms, 150 ms still counts and 151 ms restarts the count.
        steady = took <= fastest * 3 / 2 ? steady + 1 : 0;
    }
    waitForQuietMachine();
}

} // namespace pelorin::bench
