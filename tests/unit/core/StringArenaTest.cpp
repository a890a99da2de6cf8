#include "core/StringArena.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace pelorin {
namespace {

// ASCII, two-, three- and four-byte UTF-8, and nothing at all.
const std::vector<std::string_view> texts{"GitHub - pull requests", "caf\xc3\xa9", "",
                                          "\xe6\x9d\xb1\xe4\xba\xac", "\xf0\x9f\x91\x8d ok"};

QString expected(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

TEST(StringArena, StringsHoldTheirTextsAndOutliveTheArena)
{
    std::vector<QString> made;
    {
        StringArena arena(qsizetype(texts.size()), 64);
        for (std::string_view text : texts)
            made.push_back(arena.fromUtf8(text));
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QString &text = made[i];
        EXPECT_EQ(text, expected(texts[i])) << i;
        EXPECT_FALSE(text.isNull()) << i;
        // What C APIs read through utf16() ends where the text does.
        EXPECT_EQ(text.utf16()[text.size()], u'\0') << i;
    }
}

TEST(StringArena, ChangingOneStringLeavesTheOthersAlone)
{
    StringArena arena(2, 8);
    QString first = arena.fromUtf8("abc");
    const QString second = arena.fromUtf8("def");
    first += QStringLiteral("xyz");
    first[0] = u'A';
    EXPECT_EQ(first, QStringLiteral("Abcxyz"));
    EXPECT_EQ(second, QStringLiteral("def"));
    EXPECT_EQ(arena.fromUtf8("ghi"), QStringLiteral("ghi")) << "made on its own once full";
}

TEST(StringArena, TextsBeyondTheRoomAreMadeOnTheirOwn)
{
    for (const qsizetype room : {0, 1, 5}) {
        StringArena arena(1, room);
        for (std::string_view text : texts)
            EXPECT_EQ(arena.fromUtf8(text), expected(text)) << room;
    }
}

// ASCII is widened sixteen bytes at a time and the rest decoded: every length around those
// blocks, with a multi-byte character at every position, must decode as Qt decodes it.
TEST(StringArena, DecodesEveryLengthAndPositionAsQtDoes)
{
    for (int length = 0; length <= 40; ++length) {
        std::string ascii;
        for (int i = 0; i < length; ++i)
            ascii += char('!' + (i * 7 + length) % 94);
        std::vector<std::string> variants{ascii};
        for (int at = 0; at <= length; ++at) {
            for (const std::string_view other : {"\xc3\xa9", "\xe6\x9d\xb1", "\xf0\x9f\x91\x8d"})
                variants.push_back(ascii.substr(0, std::size_t(at))
                                       .append(other)
                                       .append(ascii.substr(std::size_t(at))));
        }
        qsizetype room = 0;
        for (const std::string &variant : variants)
            room += qsizetype(variant.size());
        StringArena arena(qsizetype(variants.size()), room);
        for (const std::string &variant : variants)
            ASSERT_EQ(arena.fromUtf8(variant), expected(variant)) << variant;
    }
}

// The one string left holds the whole buffer while pointing into its middle: growing it must
// neither run past the buffer nor lose its text.
TEST(StringArena, LastStringLeftGrowsSafely)
{
    QString kept;
    {
        StringArena arena(3, 11);
        const QString before = arena.fromUtf8("one");
        kept = arena.fromUtf8("two");
        const QString after = arena.fromUtf8("three");
        Q_UNUSED(before);
        Q_UNUSED(after);
    }
    kept.append(QStringLiteral(" and"));
    EXPECT_EQ(kept, QStringLiteral("two and"));
    kept.append(QStringLiteral(" a good deal more"));
    EXPECT_EQ(kept, QStringLiteral("two and a good deal more"));
}

} // namespace
} // namespace pelorin
