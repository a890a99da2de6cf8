/*
 * Drives the runner with two kinds of host: a fake whose compile and execute steps are lambdas,
 * and the real script engine over simulated browsers, wrapped to count scripts. A test calls
 * run(), which returns a future; await() turns that into either a descriptor or an error, and
 * failure() picks out the error. Between them the tests pin down the compiled-script cache, the
 * order and independence of runs per browser, the mapping of host errors and the exact log lines.
 */
#include "core/browsers/AppleScriptRunner.h"

#include "core/browsers/TabScripts.h"
#include "script/ScriptApplicationRegistry.h"
#include "script/ScriptEngine.h"
#include "script/ScriptValueDescriptor.h"
#include "script/SimulatedBrowser.h"
#include "support/RecordingLogSink.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <variant>

namespace pelorin {
namespace {

using test::LogRecord;
using test::RecordingLogSink;

using Outcome = std::variant<ScriptDescriptorPointer, TabProviderError>;

// A failed run reports its error as an exception stored in the future, which Qt rethrows while
// waiting or reading the result. Catching it here lets tests compare successes and failures as
// plain values. Exceptions of another type pass through.
Outcome await(QFuture<ScriptDescriptorPointer> future)
{
    try {
        future.waitForFinished();
        return future.result();
    } catch (const TabProviderError &error) {
        return error;
    }
}

// The expectation does not stop the test, so a run that unexpectedly succeeded yields an
// invalidResponse placeholder instead of making std::get throw; the caller's comparison then fails
// too.
TabProviderError failure(const Outcome &outcome)
{
    EXPECT_TRUE(std::holds_alternative<TabProviderError>(outcome));
    return std::holds_alternative<TabProviderError>(outcome)
               ? std::get<TabProviderError>(outcome)
               : TabProviderError::invalidResponse({});
}

// A host whose scripts do what the test says.
class FakeHost final : public ScriptHost {
public:
    using Compile = std::function<bool(std::optional<ScriptErrorInfo> &)>;
    using Execute =
        std::function<ScriptDescriptorPointer(const QString &, std::optional<ScriptErrorInfo> &)>;

    // By default compiling succeeds and running answers an empty list. Tests replace these
    // functions before the first run(), because scripts execute on another thread.
    Compile compile = [](std::optional<ScriptErrorInfo> &) { return true; };
    Execute execute = [](const QString &, std::optional<ScriptErrorInfo> &) {
        return std::make_shared<ScriptValueDescriptor>(ScriptValue::list({}));
    };
    // Makes createScript() return null, as a host does that cannot take the text. The attempt
    // still counts in created.
    bool refuseText = false;
    // Atomic, so that the count holds whichever thread asks for a script.
    std::atomic<int> created{0};

    std::unique_ptr<ScriptObject> createScript(const QString &source) override
    {
        ++created;
        if (refuseText)
            return nullptr;
        return std::make_unique<Script>(*this, source);
    }

private:
    class Script final : public ScriptObject {
    public:
        Script(FakeHost &host, QString source)
            : host_(host)
            , source_(std::move(source))
        {
        }
        bool compile(std::optional<ScriptErrorInfo> &errorInfo) override
        {
            // Looks the function up in the host at each call, so a script that was already created
            // also follows a later replacement.
            return host_.compile(errorInfo);
        }
        ScriptDescriptorPointer execute(std::optional<ScriptErrorInfo> &errorInfo) override
        {
            return host_.execute(source_, errorInfo);
        }

    private:
        // A plain reference: the host must outlive its scripts. The runner is given shared
        // ownership of the host.
        FakeHost &host_;
        QString source_;
    };
};

// Counts the scripts the real engine is asked to make, and those still alive (the cache must not
// grow with the tabs).
class CountingEngine final : public ScriptHost {
public:
    explicit CountingEngine(std::shared_ptr<ScriptApplicationResolver> resolver)
        : engine_(std::move(resolver))
    {
    }
    std::unique_ptr<ScriptObject> createScript(const QString &source) override
    {
        ++created;
        return std::make_unique<Counted>(engine_.createScript(source), alive);
    }
    // Only grows, so it shows how often a text had to be made into a script again; alive also
    // falls, so it shows what is still held.
    std::atomic<int> created{0};
    std::atomic<int> alive{0};

private:
    class Counted final : public ScriptObject {
    public:
        Counted(std::unique_ptr<ScriptObject> script, std::atomic<int> &alive)
            : script_(std::move(script))
            , alive_(alive)
        {
            // The count follows the wrapper's lifetime: up here, down in the destructor. A script
            // dropped from the cache therefore leaves the count as soon as its last owner lets go.
            ++alive_;
        }
        ~Counted() override { --alive_; }
        bool compile(std::optional<ScriptErrorInfo> &errorInfo) override
        {
            return script_->compile(errorInfo);
        }
        ScriptDescriptorPointer execute(std::optional<ScriptErrorInfo> &errorInfo) override
        {
            return script_->execute(errorInfo);
        }

    private:
        std::unique_ptr<ScriptObject> script_;
        // Refers to the engine's counter, so the engine must outlive every script it hands out.
        std::atomic<int> &alive_;
    };
    ScriptEngine engine_;
};

const QString chrome = QStringLiteral("com.google.Chrome");
const QString channel = QStringLiteral("pelorin.applescript");

// Connects a runner to the real engine over a registry that starts empty. The engine shares that
// registry, so browsers added by a test after construction are still found.
class AppleScriptRunnerTest : public ::testing::Test {
protected:
    std::shared_ptr<SimulatedBrowser> addBrowser(const QByteArray &json)
    {
        QString error;
        auto browser = SimulatedBrowser::fromJson(json, &error);
        EXPECT_TRUE(browser) << error.toStdString();
        registry->add(browser->bundleID(), browser);
        return browser;
    }
    // Keeps only the runner's own channel at one level, in the order logged, so tests can index
    // the result.
    QStringList lines(LogLevel level) const
    {
        QStringList texts;
        for (const LogRecord &record : log.records(channel)) {
            if (record.level == level)
                texts << record.text;
        }
        return texts;
    }

    // Order matters: the engine is built from the registry and the runner from the engine.
    // Destruction runs in reverse, so the log sink, declared first, is there for the whole life of
    // the runner.
    RecordingLogSink log;
    std::shared_ptr<ScriptApplicationRegistry> registry =
        std::make_shared<ScriptApplicationRegistry>();
    std::shared_ptr<CountingEngine> engine = std::make_shared<CountingEngine>(registry);
    AppleScriptRunner runner{engine};
};

TEST_F(AppleScriptRunnerTest, RunsTheFetchScriptAndCompilesItOnce)
{
    addBrowser(R"({"bundleID": "com.google.Chrome", "windows": [
        {"id": 1, "tabs": [{"id": 7, "title": "A", "url": "https://a.test/"}]}, {"id": 2, "tabs": []}]})");
    const QString source = TabScripts::chromiumFetch(chrome);

    // The second round sends the same text again; created staying at 1 shows that it reused the
    // compiled script.
    for (int round = 0; round < 2; ++round) {
        const Outcome outcome = await(runner.run(source, chrome));
        ASSERT_TRUE(std::holds_alternative<ScriptDescriptorPointer>(outcome));
        const ScriptDescriptorPointer &answer = std::get<ScriptDescriptorPointer>(outcome);
        EXPECT_EQ(answer->numberOfItems(), 2);
        // Descriptor indexes count from 1, so the path 1, 2, 1 leads to the URL of the only tab.
        EXPECT_EQ(
            answer->descriptorAtIndex(1)->descriptorAtIndex(2)->descriptorAtIndex(1)->stringValue(),
            QStringLiteral("https://a.test/"));
    }

    EXPECT_EQ(engine->created, 1);
    // The runner's lines, which `--verbose` shows: each run named after its browser.
    const QString start = QStringLiteral("▶ run start bundleID=com.google.Chrome source=") + source;
    EXPECT_EQ(lines(LogLevel::info).filter(QStringLiteral("▶")), (QStringList{start, start}));
    const QStringList ok = lines(LogLevel::info).filter(QStringLiteral("✔"));
    ASSERT_EQ(ok.size(), 2);
    // The duration is the one part that varies, so it is matched as digits while the anchors fix
    // the rest; items=2 is the item count checked above.
    for (const QString &line : ok)
        EXPECT_TRUE(QRegularExpression(
                        QStringLiteral("^✔ run ok bundleID=com\\.google\\.Chrome items=2 \\d+ms$"))
                        .match(line)
                        .hasMatch())
            << line.toStdString();
    EXPECT_TRUE(lines(LogLevel::error).isEmpty());
}

TEST_F(AppleScriptRunnerTest, AFailedCompileIsNotCachedAndIsReportedWithItsNumber)
{
    // Both rounds must fail alike and create a script each time, hence created == 2: a text that
    // failed to compile with an error is tried afresh.
    for (int round = 0; round < 2; ++round) {
        const TabProviderError error =
            failure(await(runner.run(QStringLiteral("return (1"), chrome)));
        EXPECT_EQ(error,
                  TabProviderError::scriptFailed(
                      chrome, QStringLiteral("Expected “)” but found end of script. (-2741)")));
    }
    EXPECT_EQ(engine->created, 2);
    const QStringList errors = lines(LogLevel::error);
    // Two error lines per round: first the host error with its fields, then the line that ends the
    // run. The compile error names no application, so app= is empty.
    ASSERT_EQ(errors.size(), 4);
    EXPECT_EQ(errors[0],
              QStringLiteral(
                  "AppleScript error bundleID=com.google.Chrome code=-2741 message=Expected “)” "
                  "but found end of script. brief=Expected “)” but found end of script. app="));
    // The pattern contains a parenthesis followed by a quote, which would end an ordinary raw
    // string, hence the re delimiter.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                R"re(^✘ run FAIL bundleID=com\.google\.Chrome \d+ms error=scriptFailed\(bundleID: "com\.google\.Chrome", message: "Expected “\)” but found end of script\. \(-2741\)"\)$)re"))
            .match(errors[1])
            .hasMatch())
        << errors[1].toStdString();
}

// Unlike a failed compile, an error while running does not evict the script. There is no window,
// so looking for tab 5 ends in error 9001 both times, yet the script is created once.
TEST_F(AppleScriptRunnerTest, AFailedRunKeepsTheScriptCompiled)
{
    addBrowser(R"({"bundleID": "com.google.Chrome", "windows": []})");
    const QString source = TabScripts::chromiumActivateByTabID(chrome, QStringLiteral("5"));
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(failure(await(runner.run(source, chrome))),
                  TabProviderError::scriptFailed(
                      chrome, QStringLiteral("This tab is no longer open. (9001)")));
    }
    EXPECT_EQ(engine->created, 1);
}

TEST_F(AppleScriptRunnerTest, AnUnauthorizedBrowserIsNotAuthorized)
{
    addBrowser(R"({"bundleID": "com.google.Chrome", "faults": ["notAuthorized"]})");
    EXPECT_EQ(failure(await(runner.run(TabScripts::chromiumFetch(chrome), chrome))),
              TabProviderError::notAuthorized(chrome));
}

TEST_F(AppleScriptRunnerTest, WithoutAHostNothingCanBeInstantiated)
{
    // Two ways to get no script: no host at all, and a host that returns null. Both must give the
    // same error and log one fault line each.
    for (auto host : {std::shared_ptr<FakeHost>(), std::make_shared<FakeHost>()}) {
        if (host)
            host->refuseText = true;
        AppleScriptRunner bare(host);
        EXPECT_EQ(failure(await(bare.run(QStringLiteral("return 1"), chrome))),
                  TabProviderError::scriptFailed(
                      chrome, QStringLiteral("could not instantiate NSAppleScript")));
    }
    EXPECT_EQ(
        lines(LogLevel::fault),
        (QStringList{QStringLiteral("could not instantiate NSAppleScript for com.google.Chrome"),
                     QStringLiteral("could not instantiate NSAppleScript for com.google.Chrome")}));
}

// Here compile() returns false but leaves the error empty. The runner then goes on to execute the
// script and caches it as usual, so two rounds create one script; only a failure that carries an
// error stops the run.
TEST_F(AppleScriptRunnerTest, ACompileFailureWithoutReasonCarriesOn)
{
    auto host = std::make_shared<FakeHost>();
    host->compile = [](std::optional<ScriptErrorInfo> &) { return false; };
    AppleScriptRunner fake(host);
    for (int round = 0; round < 2; ++round)
        EXPECT_TRUE(std::holds_alternative<ScriptDescriptorPointer>(
            await(fake.run(QStringLiteral("x"), chrome))));
    EXPECT_EQ(host->created, 1);
}

TEST_F(AppleScriptRunnerTest, AHostThatAnswersNothingFails)
{
    auto host = std::make_shared<FakeHost>();
    // A null answer without an error still has to become a failure. It gets the text used for an
    // error with neither message nor number, "unknown (0)".
    host->execute = [](const QString &, std::optional<ScriptErrorInfo> &) { return nullptr; };
    AppleScriptRunner fake(host);
    EXPECT_EQ(failure(await(fake.run(QStringLiteral("x"), chrome))),
              TabProviderError::scriptFailed(chrome, QStringLiteral("unknown (0)")));
}

TEST_F(AppleScriptRunnerTest, RunReturnsBeforeTheScriptRuns)
{
    auto host = std::make_shared<FakeHost>();
    // The script signals entered once it has begun and then blocks on release, which holds the run
    // in progress while the test looks at the future. If run() executed the script itself, the
    // call below would never return.
    QSemaphore entered;
    QSemaphore release;
    host->execute = [&](const QString &, std::optional<ScriptErrorInfo> &) {
        entered.release();
        release.acquire();
        return std::make_shared<ScriptValueDescriptor>(ScriptValue::integer(1));
    };
    AppleScriptRunner fake(host);
    QFuture<ScriptDescriptorPointer> future = fake.run(QStringLiteral("slow"), chrome);
    // The time limit of ten seconds turns a script that never starts into a test failure instead
    // of a hang.
    ASSERT_TRUE(entered.tryAcquire(1, 10'000));
    EXPECT_FALSE(future.isFinished());
    release.release();
    EXPECT_EQ(std::get<ScriptDescriptorPointer>(await(future))->stringValue(), QStringLiteral("1"));
}

// Many threads submit at once; the runs happen one at a time, in the order run() was called.
TEST_F(AppleScriptRunnerTest, OverlappingRunsExecuteOneAtATimeInSubmissionOrder)
{
    auto host = std::make_shared<FakeHost>();
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    QStringList executed; // only touched on the runner's queue
    host->execute = [&](const QString &source, std::optional<ScriptErrorInfo> &) {
        // The counter goes up on entry and down on exit, so two overlapping runs would raise the
        // maximum to 2.
        mostAtOnce = std::max(mostAtOnce.load(), ++running);
        executed << source;
        // Stretches each run a little, so that an overlap has time to show.
        QThread::usleep(200);
        --running;
        return std::make_shared<ScriptValueDescriptor>(ScriptValue::text(source));
    };
    AppleScriptRunner fake(host);

    QMutex submitting;
    QStringList submitted;
    QList<QFuture<ScriptDescriptorPointer>> futures;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 10; ++t) {
        threads.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < 10; ++i) {
                // The lock covers both noting the text and calling run(). Without it another
                // thread could slip in between, and the noted order would no longer be the order
                // of submission. It also keeps submitted[i] and futures[i] a pair.
                const QMutexLocker lock(&submitting);
                const QString source = QStringLiteral("%1.%2").arg(t).arg(i);
                submitted << source;
                futures << fake.run(source, chrome);
            }
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        thread->wait();
    // All submitting threads have been joined, so the list is complete. Waiting for every future
    // also means that no script is still writing to executed when it is compared below.
    for (int i = 0; i < futures.size(); ++i)
        EXPECT_EQ(std::get<ScriptDescriptorPointer>(await(futures[i]))->stringValue(),
                  submitted[i]);

    EXPECT_EQ(submitted.size(), 100);
    EXPECT_EQ(executed, submitted);
    EXPECT_EQ(mostAtOnce, 1);
}

// A browser that stops answering holds up only its own lane.
TEST(AppleScriptRunnerLanes, AStuckBrowserHoldsUpNoOtherBrowser)
{
    auto host = std::make_shared<FakeHost>();
    QSemaphore release;
    // Only the text "stuck" waits for the semaphore; other texts answer at once, so whatever else
    // is delayed is delayed by the queue.
    host->execute = [&release](const QString &source, std::optional<ScriptErrorInfo> &) {
        if (source == u"stuck")
            release.acquire();
        return std::make_shared<ScriptValueDescriptor>(ScriptValue::text(source));
    };
    AppleScriptRunner runner(host);
    // The first two runs share a bundle ID and so a lane; the third names another browser and must
    // finish while the first is still blocked.
    QFuture<ScriptDescriptorPointer> stuck = runner.run(QStringLiteral("stuck"), chrome);
    QFuture<ScriptDescriptorPointer> behindIt = runner.run(QStringLiteral("next"), chrome);
    EXPECT_EQ(std::get<ScriptDescriptorPointer>(
                  await(runner.run(QStringLiteral("quick"), QStringLiteral("com.brave.Browser"))))
                  ->stringValue(),
              QStringLiteral("quick"));
    EXPECT_FALSE(stuck.isFinished());
    EXPECT_FALSE(behindIt.isFinished()) << "one browser's scripts never overtake each other";
    // One permit is enough: it ends the stuck run, after which the one behind it gets its turn.
    release.release();
    EXPECT_EQ(std::get<ScriptDescriptorPointer>(await(behindIt))->stringValue(), u"next");
}

// Every activation script names its tab, so each one is a new text: 20,000 of them, hundreds of
// times what the cache holds, must leave no more compiled scripts behind than the cache holds,
// while the fetch script, run between them as refreshes do, stays compiled. (More add nothing
// but minutes under the sanitizers.)
TEST(AppleScriptRunnerMemory, ActivationsOfDistinctTabsLeaveMemoryFlat)
{
    auto registry = std::make_shared<ScriptApplicationRegistry>();
    QString error;
    auto browser = SimulatedBrowser::fromJson(R"({"bundleID": "com.google.Chrome", "windows": [
        {"id": 1, "tabs": [{"id": 1, "title": "A", "url": "https://a.test/"}]}]})",
                                              &error);
    ASSERT_TRUE(browser) << error.toStdString();
    registry->add(browser->bundleID(), browser);
    auto counting = std::make_shared<CountingEngine>(registry);
    const AppleScriptRunner lean(counting);
    const QString fetch = TabScripts::chromiumFetch(chrome);
    QFuture<ScriptDescriptorPointer> last;
    constexpr int activations = 20'000;
    for (int tab = 0; tab < activations; ++tab) {
        // Runs the fetch script before every twentieth activation, so it is used again and again
        // while activation texts push each other out of the cache.
        if (tab % 20 == 0)
            lean.run(fetch, chrome);
        // Only tab 1 exists, so nearly all of these runs fail, but each still has to be compiled
        // first, which is what fills the cache.
        last = lean.run(TabScripts::chromiumActivateByTabID(chrome, QString::number(tab)), chrome);
    }
    // Runs for one browser finish in submission order, so waiting for the last one covers all the
    // futures dropped above.
    await(last);
    EXPECT_LE(counting->alive, AppleScriptRunner::cachedScriptsPerBrowser);
    // 20,000 activations plus one fetch script make 20,001. Had the fetch script been evicted even
    // once, the count would be higher.
    EXPECT_EQ(counting->created, activations + 1) << "the fetch script compiled once";
}

struct MapCase {
    ScriptErrorInfo info;
    std::optional<QString> scriptFailedMessage; // nothing: notAuthorized
};

class MapErrorTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapErrorTest, MapsTheHostError)
{
    const MapCase &c = GetParam();
    EXPECT_EQ(AppleScriptRunner::mapError(c.info, chrome),
              c.scriptFailedMessage ? TabProviderError::scriptFailed(chrome, *c.scriptFailedMessage)
                                    : TabProviderError::notAuthorized(chrome));
}

// An invalid QVariant leaves its key out altogether, so errorMap({}) is an empty map, distinct
// from a key holding a value of the wrong type.
ScriptErrorInfo errorMap(QVariant number, QVariant message = {})
{
    ScriptErrorInfo map;
    if (number.isValid())
        map.insert(ScriptErrorKey::number, number);
    if (message.isValid())
        map.insert(ScriptErrorKey::message, message);
    return map;
}

// Four numbers mean notAuthorized whatever the message says; others become the message followed by
// the number in parentheses. The value's type counts: a qint64 is accepted, but the text "-1743"
// and the double -1743.0 are not and read as 0, and a message that is not text reads as "unknown".
INSTANTIATE_TEST_SUITE_P(
    Cases, MapErrorTest,
    ::testing::Values(MapCase{errorMap(-1743, QStringLiteral("anything")), std::nullopt},
                      MapCase{errorMap(qint64{-1744}), std::nullopt},
                      MapCase{errorMap(1002), std::nullopt},
                      MapCase{errorMap(-10004), std::nullopt},
                      MapCase{errorMap({}), QStringLiteral("unknown (0)")},
                      MapCase{errorMap(9001, QStringLiteral("This window is no longer open.")),
                              QStringLiteral("This window is no longer open. (9001)")},
                      MapCase{errorMap(QStringLiteral("-1743"), 5), QStringLiteral("unknown (0)")},
                      MapCase{errorMap(-1743.0), QStringLiteral("unknown (0)")},
                      MapCase{errorMap(-1728, QStringLiteral("Can’t get window 3.")),
                              QStringLiteral("Can’t get window 3. (-1728)")}));

TEST(AppleScriptRunnerMapError, LogsEveryField)
{
    RecordingLogSink log;
    ScriptErrorInfo map = errorMap(-1719, QStringLiteral("Chrome got an error: Invalid index."));
    map.insert(ScriptErrorKey::briefMessage, QStringLiteral("Invalid index."));
    map.insert(ScriptErrorKey::appName, QStringLiteral("Google Chrome"));
    // The returned error is ignored here, because mapError() also writes the log line, and that
    // line is the only place the brief message and application name are checked.
    AppleScriptRunner::mapError(map, chrome);
    EXPECT_EQ(log.records(),
              (QList<LogRecord>{
                  {channel, LogLevel::error,
                   QStringLiteral(
                       "AppleScript error bundleID=com.google.Chrome code=-1719 message=Chrome got "
                       "an error: Invalid index. brief=Invalid index. app=Google Chrome")}}));
}

} // namespace
} // namespace pelorin
