/*
 * Checks how AppVersion builds its short and full version texts from an info map, and that the
 * build's own map carries the project version. The first test passes in handmade maps; the second
 * calls the forms without an argument, so it depends on how the test binary was built.
 */
#include "core/settings/AppVersion.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(AppVersion, TextsFromTheInfoMapWithFallbacks)
{
    const QString marketingKey = QStringLiteral("CFBundleShortVersionString");
    const QString buildKey = QStringLiteral("CFBundleVersion");
    const QString hashKey = QStringLiteral("PelorinCommitHash");
    // Each entry falls back by itself: a build number stored as the integer 57 turns only the
    // build into "?", while "1.4.abc" stands.
    const struct {
        QVariantMap info;
        const char *shortVersion;
        const char *full;
    } cases[] = {
        {{{marketingKey, QStringLiteral("1.4")},
          {buildKey, QStringLiteral("57")},
          {hashKey, QStringLiteral("9f2c1e0")}},
         "1.4.9f2c1e0",
         "Version 1.4.9f2c1e0 (build 57) · Release"},
        {{}, "?.dev", "Version ?.dev (build ?) · Release"},
        // A number is not text.
        {{{marketingKey, QStringLiteral("1.4")}, {buildKey, 57}, {hashKey, QStringLiteral("abc")}},
         "1.4.abc",
         "Version 1.4.abc (build ?) · Release"},
        {{{marketingKey, QVariant()}, {buildKey, QByteArray("57")}, {hashKey, true}},
         "?.dev",
         "Version ?.dev (build ?) · Release"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AppVersion::shortVersion(c.info), QString::fromUtf8(c.shortVersion));
        EXPECT_EQ(AppVersion::full(c.info), QString::fromUtf8(c.full));
    }
}

TEST(AppVersion, TheBuildsOwnInfoMapHoldsTheProjectVersion)
{
    const QVariantMap info = AppVersion::infoDictionary();
    EXPECT_EQ(AppVersion::marketing(), QStringLiteral(PELORIN_PROJECT_VERSION));
    // The type matters because an entry that is not a string would be replaced by its fallback.
    EXPECT_EQ(info.value(QStringLiteral("CFBundleShortVersionString")).typeId(),
              QMetaType::QString);
    EXPECT_NE(AppVersion::build(), QStringLiteral("?"));
    EXPECT_TRUE(
        AppVersion::full().startsWith(QStringLiteral("Version " PELORIN_PROJECT_VERSION ".")));
}

} // namespace
} // namespace pelorin
