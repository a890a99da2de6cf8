// The global shortcut on a real sway, started headless: a binding in its configuration
// recognised, and one given to the running session on request, fired by typed keys.
#include "platform/linux/wayland/ConfiguredHotkeyService.h"
#include "support/HeadlessSway.h"
#include "support/UnprivilegedRerun.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using namespace CarbonModifier;
using State = HotkeyStatus::State;
using test::HeadlessSway;
using test::UnprivilegedRerun;

// Stands in for pelorin: each run of `pelorin --toggle` leaves a line.
class ToggleRecorder {
public:
    ToggleRecorder()
    {
        QFile script(program());
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/runs\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
    }
    QString program() const { return folder_.filePath(QStringLiteral("pelorin")); }
    QStringList runs() const
    {
        QFile file(folder_.filePath(QStringLiteral("runs")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir folder_;
};

class SwayShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HeadlessSway::isAvailable() ||
            QStandardPaths::findExecutable(QStringLiteral("wtype")).isEmpty())
            GTEST_SKIP() << "needs sway and wtype";
        if (UnprivilegedRerun::isNeeded()) {
            rerun = UnprivilegedRerun::ofCurrentTest();
            if (rerun->skipped)
                GTEST_SKIP() << rerun->output.toStdString();
            EXPECT_TRUE(rerun->passed) << rerun->output.toStdString();
        }
    }
    void TearDown() override
    {
        keyboard.kill();
        keyboard.waitForFinished();
    }

    // A held virtual keyboard: each new one loses its first key.
    bool holdKeyboard()
    {
        keyboard.setProcessEnvironment(sway.clientEnvironment());
        keyboard.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("600000")});
        return keyboard.waitForStarted();
    }
    // Ctrl+Alt and the key.
    bool press(const QString &key)
    {
        QProcess wtype;
        wtype.setProcessEnvironment(sway.clientEnvironment());
        wtype.start(QStringLiteral("wtype"),
                    {QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("-M"),
                     QStringLiteral("alt"), QStringLiteral("-k"), key, QStringLiteral("-m"),
                     QStringLiteral("alt"), QStringLiteral("-m"), QStringLiteral("ctrl")});
        return wtype.waitForFinished(10'000) && wtype.exitCode() == 0;
    }

    std::optional<UnprivilegedRerun> rerun;
    HeadlessSway sway;
    QProcess keyboard;
    ToggleRecorder toggle;
};

TEST_F(SwayShortcutTest, ABindingInTheConfigurationIsRecognised)
{
    if (rerun)
        return;
    ASSERT_TRUE(sway.start("set $hyper Ctrl+Mod1\nbindsym $hyper+space exec " +
                           toggle.program().toUtf8() + " --toggle\n"))
        << sway.errorString().toStdString();
    ConfiguredHotkeyService service(ConfiguredHotkeyService::Compositor::sway, toggle.program(),
                                    sway.socketPath());
    std::vector<HotkeyStatus> told;
    service.setStatusHandler(
        [&](HotkeyRef, const HotkeyStatus &status) { told.push_back(status); });

    const std::optional<HotkeyRef> bound = service.registerHotkey(49, control | option, {});
    ASSERT_TRUE(bound);
    EXPECT_EQ(service.status(*bound).state, State::needsUser); // until sway has answered
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.status(*bound).state == State::live; }));
    ASSERT_EQ(told.size(), 1u);

    // Another combination is not in the configuration: the line to add, and nothing else.
    service.unregisterHotkey(*bound);
    const std::optional<HotkeyRef> other = service.registerHotkey(40, control | option, {});
    ASSERT_TRUE(other);
    QTest::qWait(300);
    EXPECT_EQ(service.status(*other).state, State::needsUser);
    EXPECT_EQ(service.status(*other).configurationLine,
              QStringLiteral("bindsym Ctrl+Mod1+k exec %1 --toggle").arg(toggle.program()));
}

TEST_F(SwayShortcutTest, BindsForTheRunningSessionOnRequestAndRebinds)
{
    if (rerun)
        return;
    ASSERT_TRUE(sway.start()) << sway.errorString().toStdString();
    ASSERT_TRUE(holdKeyboard());
    ConfiguredHotkeyService service(ConfiguredHotkeyService::Compositor::sway, toggle.program(),
                                    sway.socketPath());
    ASSERT_TRUE(service.route().canBindOnRequest);

    const std::optional<HotkeyRef> first = service.registerHotkey(40, control | option, {});
    ASSERT_TRUE(first);
    service.bindOnRequest(*first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.status(*first).state == State::live; }));
    ASSERT_TRUE(press(QStringLiteral("k")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle.runs().size() == 1; }));
    EXPECT_EQ(toggle.runs().value(0), u"--toggle");

    // The recorder's new combination, bound on request: the old keys are free again.
    service.unregisterHotkey(*first);
    const std::optional<HotkeyRef> second = service.registerHotkey(38, control | option, {});
    ASSERT_TRUE(second);
    EXPECT_EQ(service.status(*second).state, State::needsUser);
    service.bindOnRequest(*second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.status(*second).state == State::live; }));
    ASSERT_TRUE(press(QStringLiteral("k")));
    ASSERT_TRUE(press(QStringLiteral("j")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle.runs().size() >= 2; }));
    QTest::qWait(200);
    EXPECT_EQ(toggle.runs().size(), 2) << "the old keys still run it";

    // The first combination again, still unbound in this session: asked again, not assumed.
    service.unregisterHotkey(*second);
    const std::optional<HotkeyRef> again = service.registerHotkey(38, control | option, {});
    ASSERT_TRUE(again);
    EXPECT_EQ(service.status(*again).state, State::live);
}

} // namespace
} // namespace pelorin
