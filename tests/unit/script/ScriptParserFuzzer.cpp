// libFuzzer target for the whole engine: compiling any text either gives a program or a
// ScriptError, and running a program either gives a value or a ScriptError; never a crash, a hang
// or a leak. Runs get a small budget, so that a loop without end stops early.
#include "script/ScriptError.h"
#include "script/ScriptInterpreter.h"
#include "script/ScriptParser.h"
#include "script/ScriptableApplication.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using pelorin::ScriptElementKey;
using pelorin::ScriptValue;

// Two windows (keys 1 and 2) with two and zero tabs (keys 11 and 12); every call is cheap and
// answers the same, so that any failure is the engine's own.
class FuzzApplication final : public pelorin::ScriptableApplication {
public:
    QString name() const override { return QStringLiteral("Fuzz"); }
    QList<ScriptElementKey> windows() override { return order_; }
    ScriptValue windowID(ScriptElementKey window) override
    {
        return ScriptValue::integer(static_cast<qint64>(window));
    }
    qint64 activeTabIndex(ScriptElementKey window) override { return window == 1 ? activeTab_ : 0; }
    QList<ScriptElementKey> tabs(ScriptElementKey window) override
    {
        return window == 1 ? QList<ScriptElementKey>{11, 12} : QList<ScriptElementKey>{};
    }
    ScriptValue tabID(ScriptElementKey tab) override
    {
        return ScriptValue::text(QString::number(tab));
    }
    QString tabTitle(ScriptElementKey tab) override
    {
        return QStringLiteral("t") + QString::number(tab);
    }
    QString tabURL(ScriptElementKey) override { return QStringLiteral("https://f.test/"); }
    QString tabName(ScriptElementKey tab) override { return tabTitle(tab); }
    // The other tab states are left to the defaults, which fail as unknown properties do.
    bool tabPinned(ScriptElementKey tab) override { return tab == 11; }
    ScriptValue tabLastAccessed(ScriptElementKey tab) override
    {
        return tab == 11 ? ScriptValue::integer(1'700'000'000'000) : ScriptValue();
    }
    void setWindowIndex(ScriptElementKey window, qint64 index) override
    {
        if (index < 1 || index > order_.size())
            __builtin_trap(); // the engine promises to check positions
        order_.removeOne(window);
        order_.insert(index - 1, window);
    }
    void setActiveTabIndex(ScriptElementKey window, qint64 index) override
    {
        if (window != 1 || index < 1 || index > 2)
            __builtin_trap();
        activeTab_ = index;
    }
    void activate() override {}

private:
    QList<ScriptElementKey> order_{1, 2};
    qint64 activeTab_ = 1;
};

class FuzzResolver final : public pelorin::ScriptApplicationResolver {
public:
    std::shared_ptr<pelorin::ScriptableApplication> resolve(const QString &bundleID) override
    {
        if (bundleID.compare(QStringLiteral("b"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return std::make_shared<FuzzApplication>();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A leading zero byte makes the rest UTF-16, so that lone surrogates and other text UTF-8
    // cannot carry reach the lexer too; anything else is UTF-8, as the seeds are.
    QString source;
    if (size > 0 && data[0] == 0) {
        source = QString(static_cast<qsizetype>(size - 1) / 2, Qt::Uninitialized);
        std::memcpy(source.data(), data + 1, static_cast<std::size_t>(source.size()) * 2);
    } else {
        source =
            QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    }
    std::shared_ptr<const pelorin::ScriptProgram> program;
    try {
        program = pelorin::ScriptParser::parse(source);
    } catch (const pelorin::ScriptError &error) {
        if (error.number != pelorin::ScriptErrorNumber::syntax)
            __builtin_trap();
        return 0;
    }
    FuzzResolver resolver;
    try {
        pelorin::ScriptInterpreter::run(*program, &resolver, 200'000).display();
    } catch (const pelorin::ScriptError &) {
        // Any script error is a fine answer.
    }
    return 0;
}
