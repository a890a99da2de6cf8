#include "core/search/PreparedTexts.h"

#include <gtest/gtest.h>
#include <string>

namespace pelorin {
namespace {

// Characters around the edges of the ASCII letters, so a lower-casing that is off by one
// shows: '@' and '[' sit just outside A-Z, '`' and '{' just outside a-z.
QString asciiText(int length)
{
    static const QString characters = QStringLiteral("AZaz@[`{Mm09 -/.Q\tk");
    QString text;
    for (int i = 0; i < length; ++i)
        text += characters[(i * 7 + length) % characters.size()];
    return text;
}

std::string lowered(const QString &text)
{
    std::string bytes;
    for (const QChar unit : text)
        bytes += char(unit >= u'A' && unit <= u'Z' ? unit.unicode() + 32 : unit.unicode());
    return bytes;
}

// Texts are read eight and sixteen units at a time with a rest one by one; every length and
// every position of the unit that rules the fast form out must give the same answer.
TEST(PreparedTexts, AsciiFormAtEveryLengthAndPosition)
{
    for (int length = 0; length <= 40; ++length) {
        PreparedTexts texts;
        const QString text = asciiText(length);
        const PreparedText plain = texts[texts.add(text)];
        ASSERT_NE(plain.ascii, nullptr) << length;
        EXPECT_EQ(std::string(plain.ascii, std::size_t(plain.length)), lowered(text)) << length;

        for (int at = 0; at < length; ++at) {
            for (const char16_t other : {u'\u00e9', u'\u0100', u'\u4e00', u'\u0080'}) {
                QString changed = text;
                changed[at] = QChar(other);
                EXPECT_EQ(texts[texts.add(changed)].ascii, nullptr) << length << " " << at;
            }
            QString withReturn = text;
            withReturn[at] = u'\r';
            EXPECT_NE(texts[texts.add(withReturn)].ascii, nullptr) << "a lone CR is ASCII";
            if (at + 1 < length) {
                withReturn[at + 1] = u'\n';
                EXPECT_EQ(texts[texts.add(withReturn)].ascii, nullptr) << "CR LF at " << at;
            }
        }
    }
}

} // namespace
} // namespace pelorin
