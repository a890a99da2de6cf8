// The whole program on a desktop, as its user feels it: start-up to the tray icon, the global
// hotkey to the panel's first frame on the screen, and the memory it keeps once 500 tabs and
// their favicons are loaded. It runs under its own Xvfb with openbox and tint2's tray, against
// headless Chromium with our extension. The frame is seen where the user sees it: in the X
// server's framebuffer, polled from here, so the figure spans the key event, the grab, the
// show, the paint and the copy to the screen.
#include "ChromiumWithTabs.h"
#include "RealisticTabs.h"
#include "support/ChromiumDatabaseWriter.h"
#include "support/CtlProcess.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace pelorin::bench {
namespace {

constexpr int tabCount = 500;
constexpr int windowCount = 20;

bool waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Keys pressed and pixels read on the X server, the way the user's keyboard and eyes meet it.
class Screen {
public:
    explicit Screen(const QString &display)
        : connection_(xcb_connect(qPrintable(display), nullptr))
    {
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    ~Screen()
    {
        if (symbols_)
            xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    bool isConnected() const { return symbols_ != nullptr; }

    // Presses the keys in order and releases them in reverse, like a chord on the keyboard.
    void chord(std::initializer_list<xcb_keysym_t> keysyms)
    {
        std::vector<xcb_keycode_t> codes;
        for (xcb_keysym_t keysym : keysyms) {
            std::unique_ptr<xcb_keycode_t, decltype(&free)> code(
                xcb_key_symbols_get_keycode(symbols_, keysym), &free);
            if (code)
                codes.push_back(*code);
        }
        for (xcb_keycode_t code : codes)
            xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root_, 0, 0, 0);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, root_, 0, 0,
                                0);
        xcb_flush(connection_);
    }

    // The pixels of a rectangle of the screen as they are now.
    QByteArray pixels(const QRect &area)
    {
        xcb_get_image_cookie_t cookie =
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, qint16(area.x()),
                          qint16(area.y()), quint16(area.width()), quint16(area.height()), ~0u);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> reply(
            xcb_get_image_reply(connection_, cookie, nullptr), &free);
        if (!reply)
            return {};
        return QByteArray(reinterpret_cast<const char *>(xcb_get_image_data(reply.get())),
                          xcb_get_image_data_length(reply.get()));
    }

private:
    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t *symbols_ = nullptr;
};

constexpr xcb_keysym_t controlKey = 0xffe3;
constexpr xcb_keysym_t altKey = 0xffe9;
constexpr xcb_keysym_t spaceKey = 0x0020;
constexpr xcb_keysym_t escapeKey = 0xff1b;

// Whether two grabs of the same area look alike: at most one pixel in fifty differs (the text
// caret blinks, the pointer may hover a row).
bool alike(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    const qsizetype pixels = a.size() / 4;
    qsizetype differing = 0;
    for (qsizetype i = 0; i < pixels; ++i)
        differing += std::memcmp(a.constData() + 4 * i, b.constData() + 4 * i, 4) != 0;
    return differing * 50 <= pixels;
}

// One running `pelorin`. Its log goes to a file: a pipe nobody drains while a benchmark runs
// fills up, and the program would then stop in its next log line.
class App {
public:
    explicit App(QProcessEnvironment environment)
    {
        process_.setProcessEnvironment(std::move(environment));
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(logFolder_.filePath(QStringLiteral("pelorin.log")));
    }
    ~App()
    {
        process_.terminate();
        if (!process_.waitForFinished(5'000))
            process_.kill();
        process_.waitForFinished();
    }

    bool start()
    {
        process_.start(QStringLiteral(PELORIN_APP), {QStringLiteral("--verbose")});
        return process_.waitForStarted();
    }
    bool waitForLog(const QString &text, int milliseconds)
    {
        return waitUntil(
                   [&] {
                       return log().contains(text.toUtf8()) ||
                              process_.state() == QProcess::NotRunning;
                   },
                   milliseconds) &&
               process_.state() != QProcess::NotRunning;
    }
    qsizetype logged(const QString &text) const { return log().count(text.toUtf8()); }
    qint64 pid() const { return process_.processId(); }
    QByteArray log() const
    {
        QFile file(logFolder_.filePath(QStringLiteral("pelorin.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir logFolder_;
    QProcess process_;
};

// The first visible window of the class, by `xdotool search`: its id, or nothing.
QString visibleWindow(const QStringList &search)
{
    return QString::fromUtf8(
               test::runProgram(
                   QStringLiteral("xdotool"),
                   QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} + search)
                   .out.split('\n')
                   .value(0))
        .trimmed();
}

QRect windowGeometry(const QString &window)
{
    static const QRegularExpression shape(
        QStringLiteral("Position: (\\d+),(\\d+).*Geometry: (\\d+)x(\\d+)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = shape.match(QString::fromUtf8(
        test::runProgram(QStringLiteral("xdotool"), {"getwindowgeometry", window}).out));
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
            match.captured(4).toInt()};
}

// What this program sets up once: the desktop, the browser with its tabs, the favicons.
struct Desktop {
    test::XvfbServer xvfb;
    std::unique_ptr<Screen> screen;
    QProcess windowManager;
    QProcess tray;
    QTemporaryDir config;
    std::unique_ptr<test::BridgedChromium> browser;
    QProcessEnvironment appEnvironment;

    bool start(QString &error);
    ~Desktop()
    {
        if (browser)
            browser->chromium().stop();
        for (QProcess *process : {&tray, &windowManager}) {
            process->terminate();
            process->waitForFinished();
        }
    }
};

bool Desktop::start(QString &error)
{
    if (!xvfb.start()) {
        error = xvfb.errorString();
        return false;
    }
    screen = std::make_unique<Screen>(xvfb.display());
    if (!screen->isConnected()) {
        error = QStringLiteral("no connection to the X server");
        return false;
    }
    qputenv("DISPLAY", xvfb.display().toUtf8());
    windowManager.start(QStringLiteral("openbox"), {});
    tray.start(QStringLiteral("tint2"), {});
    if (!windowManager.waitForStarted() || !tray.waitForStarted() ||
        !waitUntil(
            [] {
                return !visibleWindow({"--class", "tint2"}).isEmpty();
            },
            10'000)) {
        error = QStringLiteral("openbox or tint2 did not start");
        return false;
    }

    // The tabs' sites go nowhere (no network is needed); their favicons wait in a Favicons
    // database of the data folder pelorin reads, one icon of a distinct colour per site.
    const QList<Tab> tabs = realisticTabs(tabCount);
    test::ChromiumDatabaseWriter favicons(
        config.filePath(QStringLiteral("chromium/Default/Favicons")),
        test::ChromiumDatabaseWriter::Layout::favicons);
    favicons.begin();
    QSet<QString> sites;
    for (const Tab &tab : tabs) {
        const QUrl url(tab.url);
        if (!url.host().isEmpty() && !sites.contains(url.host())) {
            sites.insert(url.host());
            favicons.addFavicon(url.scheme() + QStringLiteral("://") + url.host() + u'/',
                                test::solidPNG(32, quint32(qHash(url.host())) & 0xffffff), 32);
        }
    }
    favicons.commit();

    browser = std::make_unique<test::BridgedChromium>(QStringLiteral(PELORIN_BRIDGE),
                                                      QStringLiteral(PELORIN_EXTENSION));
    const int perWindow = tabCount / windowCount;
    const auto tabURL = [&](int window, int tab) { return tabs[window * perWindow + tab].url; };
    if (!browser->start({QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"),
                         QStringLiteral("--disable-auto-reload")},
                        true, tabURL(0, 0)) ||
        !browser->waitForBridge() || !openTabs(*browser, windowCount, perWindow, tabURL)) {
        error = QStringLiteral("Chromium with the extension did not start");
        return false;
    }
    settle(*browser);

    // pelorin inherits the bridge's runtime folder from this process.
    appEnvironment = QProcessEnvironment::systemEnvironment();
    appEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    appEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return true;
}

Desktop *desktop = nullptr;

// From starting the process to its icon showing in the tray.
void startUpToTrayIcon(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        App app(desktop->appEnvironment);
        if (!app.start() || !waitUntil(
                                [] {
                                    return !visibleWindow({"--classname", "pelorin"}).isEmpty();
                                },
                                10'000)) {
            state.SkipWithError("the tray icon did not appear");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(startUpToTrayIcon)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The program the two benchmarks below look at, started on first use once the start-up
// benchmark's copies are gone, and kept until the end with its tabs refreshed.
std::unique_ptr<App> runningApp;

App *refreshedApp()
{
    if (!runningApp) {
        runningApp = std::make_unique<App>(desktop->appEnvironment);
        if (!runningApp->start() ||
            !runningApp->waitForLog(QStringLiteral("refresh done tabs=%1").arg(tabCount), 60'000)) {
            std::fprintf(stderr, "app_bench: pelorin did not list the tabs\n%s\n",
                         runningApp->log().constData());
            return nullptr;
        }
    }
    return runningApp.get();
}

bool panelIsVisible()
{
    const QString window = visibleWindow({"--name", "^Pelorin$"});
    return !window.isEmpty() && windowGeometry(window).size() == QSize(640, 420);
}

// The hotkey pressed over the desktop until the panel's full first frame is on the screen, with
// its 500 tabs cached and their favicons decoded.
void hotkeyToFirstFrame(benchmark::State &state)
{
    App *app = refreshedApp();
    if (!app) {
        state.SkipWithError("pelorin did not list the tabs");
        return;
    }
    Screen &screen = *desktop->screen;
    // The pointer rests in a corner, off the panel's rows, which it would otherwise select.
    test::runProgram(QStringLiteral("xdotool"), {"mousemove", "0", "0"});
    // The first show loads and decodes the favicons; the measured ones start from the second.
    for (int show = 0; show < 2; ++show) {
        screen.chord({controlKey, altKey, spaceKey});
        if (!waitUntil(panelIsVisible, 10'000)) {
            state.SkipWithError("the hotkey did not show the panel");
            return;
        }
        QThread::msleep(1'000);
        if (show == 0) {
            screen.chord({controlKey, altKey, spaceKey});
            QThread::msleep(300);
        }
    }
    const QRect panel = windowGeometry(visibleWindow({"--name", "^Pelorin$"}));
    // Qt puts a window's whole frame on the screen at once, so a band of the panel that never
    // changes tells when a frame is there: the margin above the search field. The rows below
    // may differ from show to show, as the refresh each show starts can reorder them.
    const QRect band(panel.x() + 24, panel.y() + 4, panel.width() - 48, 6);
    const QByteArray shown = screen.pixels(band);

    waitForQuietMachine();
    const CpuTime measuredFrom = cpuTime();
    std::vector<double> milliseconds;
    for (auto _ : state) {
        // The hotkey hides the panel, and Escape once it has the keyboard.
        const auto hidden = [&] { return !alike(screen.pixels(band), shown); };
        screen.chord({controlKey, altKey, spaceKey});
        if (!waitUntil(hidden, 1'500))
            screen.chord({escapeKey});
        if (!waitUntil(hidden, 1'500)) {
            state.SkipWithError("the panel did not hide");
            return;
        }
        QThread::msleep(300);
        const qsizetype refreshes = app->logged(QStringLiteral("refresh done"));
        QElapsedTimer timer;
        timer.start();
        screen.chord({controlKey, altKey, spaceKey});
        // Polled every half millisecond: a busy loop would hold up the X server, which serves
        // its clients in turn, and the program under test with it.
        while (!alike(screen.pixels(band), shown)) {
            if (timer.hasExpired(3'000)) {
                state.SkipWithError("the panel's frame did not appear");
                return;
            }
            QThread::usleep(500);
        }
        const qint64 took = timer.nsecsElapsed();
        state.SetIterationTime(double(took) / 1e9);
        milliseconds.push_back(double(took) / 1e6);
        // The next press comes once this show's refresh is over, as a user's would: Chromium
        // serialising 500 tabs takes both cores of a small machine for a while, and a press
        // during that measures the browser's load, not the panel.
        waitUntil([&] { return app->logged(QStringLiteral("refresh done")) > refreshes; }, 15'000);
        QThread::msleep(300);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    if (!milliseconds.empty()) {
        state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
        state.counters["max_ms"] = milliseconds.back();
    }
    // How busy the whole machine was while this ran, the refreshes the shows start included.
    state.counters["machine_busy_pct"] = busyPercent(measuredFrom, cpuTime());
}
BENCHMARK(hotkeyToFirstFrame)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// One field of /proc/PID/status in MiB.
double statusMiB(const QByteArray &status, const char *field)
{
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(status)).captured(1).toDouble() / 1024.0;
}

// Resident memory of the idle program after the refresh and the shows above.
void idleMemory(benchmark::State &state)
{
    App *app = refreshedApp();
    if (!app) {
        state.SkipWithError("pelorin did not list the tabs");
        return;
    }
    QThread::msleep(2'000);
    QFile statusFile(QStringLiteral("/proc/%1/status").arg(app->pid()));
    QFile rollupFile(QStringLiteral("/proc/%1/smaps_rollup").arg(app->pid()));
    if (!statusFile.open(QIODevice::ReadOnly) || !rollupFile.open(QIODevice::ReadOnly)) {
        state.SkipWithError("pelorin is not running");
        return;
    }
    const QByteArray status = statusFile.readAll();
    const QByteArray rollup = rollupFile.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(status.size());
    state.counters["VmRSS_MiB"] = statusMiB(status, "VmRSS");
    state.counters["RssAnon_MiB"] = statusMiB(status, "RssAnon");
    state.counters["RssFile_MiB"] = statusMiB(status, "RssFile");
    // Shared library pages count once per process sharing them.
    state.counters["Pss_MiB"] = statusMiB(rollup, "Pss");
}
BENCHMARK(idleMemory)->Iterations(1);

} // namespace
} // namespace pelorin::bench

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!pelorin::test::XvfbServer::isAvailable()) {
        std::fputs("app_bench: needs Xvfb, openbox, tint2 and chromium\n", stderr);
        return 1;
    }
    pelorin::bench::Desktop desktop;
    QString error;
    if (!desktop.start(error)) {
        std::fprintf(stderr, "app_bench: %s\n", qPrintable(error));
        return 1;
    }
    pelorin::bench::desktop = &desktop;
    benchmark::RunSpecifiedBenchmarks();
    pelorin::bench::runningApp.reset();
    benchmark::Shutdown();
    return 0;
}
