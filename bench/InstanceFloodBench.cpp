// A toggle handed to the running program (what `pelorin --toggle` does for a desktop shortcut),
// timed from the connection to the running copy's answer, with the one-copy socket quiet and
// under a local program's flood of 1,500 or 11,000 connections that never say anything, the program
// held to 1,024 descriptors as a desktop session holds it. The whole `pelorin --toggle` process is
// timed too, start-up included. The program runs offscreen in a home and runtime folder of its
// own; pass PELORIN_APP_UNDER_TEST=/path/to/pelorin to measure another build of it.
#include "platform/linux/process/SingleInstance.h"
#include "support/ConnectionFlood.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace pelorin::bench {
namespace {

QString appUnderTest()
{
    const QString chosen = qEnvironmentVariable("PELORIN_APP_UNDER_TEST");
    return chosen.isEmpty() ? QStringLiteral(PELORIN_APP) : chosen;
}

// The running program. Its log goes nowhere: a pipe nobody drains would stop it.
class App {
public:
    App()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(".config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(".local/share"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.setChildProcessModifier([] {
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = std::min<rlim_t>(1'024, limit.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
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
        process_.start(appUnderTest(), {});
        const QDeadlineTimer deadline(20'000);
        while (!QFileInfo::exists(socketPath())) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(10);
        }
        return true;
    }
    QString folder() const { return runtime_.path() + QStringLiteral("/pelorin"); }
    QString socketPath() const { return folder() + QStringLiteral("/instance.sock"); }
    QProcessEnvironment environment() const { return process_.processEnvironment(); }

private:
    QTemporaryDir home_;
    QTemporaryDir runtime_;
    QProcess process_;
};

std::unique_ptr<App> runningApp;

App *app()
{
    if (!runningApp) {
        runningApp = std::make_unique<App>();
        if (!runningApp->start())
            runningApp.reset();
    }
    return runningApp.get();
}

void reportSpread(benchmark::State &state, std::vector<double> milliseconds, int failures)
{
    if (milliseconds.empty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["p95_ms"] = milliseconds[milliseconds.size() * 95 / 100];
    state.counters["max_ms"] = milliseconds.back();
    state.counters["failed"] = failures;
}

// state.range(0): idle connections the flood holds, 0 for none.
void toggleAnswered(benchmark::State &state)
{
    App *running = app();
    const test::RaisedFileLimit files(16'384);
    if (!running || !files.isRaised()) {
        state.SkipWithError("pelorin did not start, or no room for the flood's descriptors");
        return;
    }
    std::unique_ptr<test::IdleConnectionFlood> flood;
    if (state.range(0) > 0) {
        flood =
            std::make_unique<test::IdleConnectionFlood>(running->socketPath(), int(state.range(0)));
        const QDeadlineTimer settling(20'000);
        while (flood->opened() < 2 * state.range(0) && !settling.hasExpired())
            QThread::msleep(10);
    }
    SingleInstance later(running->folder());
    std::vector<double> milliseconds;
    int failures = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool taken = later.send(SingleInstance::Command::toggle);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        milliseconds.push_back(elapsed);
        failures += taken ? 0 : 1;
        // The panel shows or hides meanwhile; the next toggle does not queue behind it.
        QThread::msleep(20);
    }
    if (flood)
        state.counters["flood_connections_opened"] = flood->opened();
    reportSpread(state, std::move(milliseconds), failures);
}
BENCHMARK(toggleAnswered)
    ->Arg(0)
    ->Arg(1'500)
    ->Arg(11'000)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

// The whole `pelorin --toggle` a shortcut runs, start to exit, under the flood.
void toggleCommand(benchmark::State &state)
{
    App *running = app();
    const test::RaisedFileLimit files(16'384);
    if (!running || !files.isRaised()) {
        state.SkipWithError("pelorin did not start, or no room for the flood's descriptors");
        return;
    }
    test::IdleConnectionFlood flood(running->socketPath(), 1'500);
    const QDeadlineTimer settling(20'000);
    while (flood.opened() < 3'000 && !settling.hasExpired())
        QThread::msleep(10);
    std::vector<double> milliseconds;
    int failures = 0;
    for (auto _ : state) {
        QProcess toggle;
        toggle.setProcessEnvironment(running->environment());
        QElapsedTimer timer;
        timer.start();
        toggle.start(appUnderTest(), {QStringLiteral("--toggle")});
        const bool finished = toggle.waitForFinished(30'000);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        milliseconds.push_back(elapsed);
        failures += finished && toggle.exitCode() == 0 ? 0 : 1;
    }
    reportSpread(state, std::move(milliseconds), failures);
}
BENCHMARK(toggleCommand)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelorin::bench

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    pelorin::bench::runningApp.reset();
    benchmark::Shutdown();
    return 0;
}
