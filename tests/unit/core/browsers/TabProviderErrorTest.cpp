#include "core/browsers/TabProviderError.h"
#include "core/PlatformTexts.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(TabProviderError, DescriptionsNameTheBundleIdentifier)
{
    EXPECT_EQ(
        TabProviderError::scriptFailed(QStringLiteral("com.google.Chrome"), QStringLiteral("boom"))
            .description(),
        QStringLiteral("Script failed for com.google.Chrome: boom"));
    EXPECT_EQ(TabProviderError::invalidResponse(QStringLiteral("com.brave.Browser")).description(),
              QStringLiteral("Unexpected AppleScript response from com.brave.Browser"));
    EXPECT_EQ(TabProviderError::notAuthorized(QStringLiteral("com.apple.Safari")).description(),
              QStringLiteral("Pelorin is not allowed to control com.apple.Safari. ") +
                  PlatformTexts::current().enableAutomationHint);
}

TEST(TabProviderError, PlatformTextsKeepTheMacOSWording)
{
    EXPECT_EQ(PlatformTexts::macOS().enableAutomationHint,
              QStringLiteral("Enable it in System Settings \u2192 Privacy & Security \u2192 "
                             "Automation."));
    EXPECT_TRUE(PlatformTexts::linuxDesktop().enableAutomationHint.contains(u"browser extension"));
}

TEST(TabProviderError, CasesAndPayloads)
{
    const auto failed = TabProviderError::scriptFailed(QStringLiteral("org.chromium.Chromium"),
                                                       QStringLiteral("m"));
    EXPECT_EQ(failed.kind(), TabProviderError::Kind::scriptFailed);
    EXPECT_EQ(failed.bundleID(), QStringLiteral("org.chromium.Chromium"));
    EXPECT_EQ(failed.message(), QStringLiteral("m"));
    EXPECT_EQ(failed.debugDescription(),
              QStringLiteral("scriptFailed(bundleID: \"org.chromium.Chromium\", message: \"m\")"));
    EXPECT_NE(failed, TabProviderError::scriptFailed(QStringLiteral("org.chromium.Chromium"),
                                                     QStringLiteral("n")));
    EXPECT_EQ(TabProviderError::notAuthorized(QStringLiteral("x")).kind(),
              TabProviderError::Kind::notAuthorized);
}

} // namespace
} // namespace pelorin
