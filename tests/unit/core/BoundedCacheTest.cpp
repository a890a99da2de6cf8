#include "core/BoundedCache.h"

#include <QString>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Cache = BoundedCache<QString, int>;

QStringList keysOf(Cache &cache, const QStringList &candidates)
{
    QStringList present;
    for (const QString &key : candidates) {
        if (cache.contains(key))
            present << key;
    }
    return present;
}

// Whichever limit is reached first, the entries used longest ago go first; reading one keeps it.
TEST(BoundedCache, ForgetsTheLeastRecentlyUsedPastEitherLimit)
{
    Cache byCount({3, 1'000});
    for (const char *key : {"a", "b", "c"})
        byCount.insert(QString::fromLatin1(key), 1, 10);
    ASSERT_NE(byCount.find(QStringLiteral("a")), nullptr);
    byCount.insert(QStringLiteral("d"), 4, 10);
    EXPECT_EQ(keysOf(byCount, {"a", "b", "c", "d"}), QStringList({"a", "c", "d"}));
    EXPECT_EQ(byCount.size(), 3);
    EXPECT_EQ(byCount.bytes(), 30);

    Cache byBytes({100, 100});
    byBytes.insert(QStringLiteral("a"), 1, 40);
    byBytes.insert(QStringLiteral("b"), 2, 40);
    byBytes.insert(QStringLiteral("c"), 3, 40);
    EXPECT_EQ(keysOf(byBytes, {"a", "b", "c"}), QStringList({"b", "c"}));
    EXPECT_EQ(byBytes.bytes(), 80);
}

TEST(BoundedCache, ReplacingRemovingAndTooHeavyEntriesKeepTheCountRight)
{
    Cache cache({10, 100});
    cache.insert(QStringLiteral("a"), 1, 30);
    cache.insert(QStringLiteral("a"), 2, 50);
    EXPECT_EQ(*cache.find(QStringLiteral("a")), 2);
    EXPECT_EQ(cache.bytes(), 50);

    cache.insert(QStringLiteral("huge"), 3, 101);
    EXPECT_FALSE(cache.contains(QStringLiteral("huge")));
    EXPECT_TRUE(cache.contains(QStringLiteral("a"))) << "nothing else given up for it";
    cache.insert(QStringLiteral("a"), 4, 101);
    EXPECT_FALSE(cache.contains(QStringLiteral("a"))) << "the old value is not kept either";
    EXPECT_EQ(cache.bytes(), 0);

    cache.insert(QStringLiteral("b"), 5, 20);
    EXPECT_TRUE(cache.remove(QStringLiteral("b")));
    EXPECT_FALSE(cache.remove(QStringLiteral("b")));
    cache.insert(QStringLiteral("c"), 6, 20);
    cache.clear();
    EXPECT_EQ(cache.size(), 0);
    EXPECT_EQ(cache.bytes(), 0);
    EXPECT_EQ(cache.find(QStringLiteral("c")), nullptr);
}

TEST(BoundedCache, ACopyKeepsItsOwnOrder)
{
    Cache original({2, 100});
    original.insert(QStringLiteral("a"), 1, 10);
    original.insert(QStringLiteral("b"), 2, 10);
    Cache copy = original;
    ASSERT_NE(copy.find(QStringLiteral("a")), nullptr);
    copy.insert(QStringLiteral("c"), 3, 10);
    EXPECT_EQ(keysOf(copy, {"a", "b", "c"}), QStringList({"a", "c"}));
    EXPECT_EQ(keysOf(original, {"a", "b", "c"}), QStringList({"a", "b"}));
    original.insert(QStringLiteral("d"), 4, 10);
    EXPECT_EQ(keysOf(original, {"a", "b", "c", "d"}), QStringList({"b", "d"}));
}

} // namespace
} // namespace pelorin
