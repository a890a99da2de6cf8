#include "core/search/TitleCollation.h"

#include <QCollator>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// How `collation` orders a against b: -1, 0 or 1.
int order(const TitleCollation &collation, const QString &a, const QString &b)
{
    const QString *titles[] = {&a, &b};
    const std::vector<qint32> ranks = collation.ranks(titles);
    return sign(ranks[0] - ranks[1]);
}

// Pairs around the places where folded keys could go wrong: case, characters whose folding
// is special, the byte-length steps of the key, surrogates paired and alone, embedded NULs and
// titles that begin one another, within and beyond the eight bytes compared first.
const std::vector<std::pair<QString, QString>> &trickyPairs()
{
    static const std::vector<std::pair<QString, QString>> pairs{
        {"apple", "Banana"},
        {"Zebra", "apple"},
        {"banana", "BANANA"},
        {"", "a"},
        {"", ""},
        {"abc", "abcd"},
        {"abcdefgh", "abcdefghi"},
        {"ABCDEFGHIJ", "abcdefghij"},
        {"abcdefghij", "abcdefghiJk"},
        {QString::fromUtf8("a\0b", 3), "a"},
        {QString::fromUtf8("a\0", 2), "a"},
        {QString::fromUtf8("\u00c4pfel"), "apfel"},
        {QString::fromUtf8("\u00e4pfel"), QString::fromUtf8("\u00c4PFEL")},
        {QString::fromUtf8("stra\u00dfe"), "strasse"},              // sharp s folds to itself
        {QString::fromUtf8("\u1e9e"), QString::fromUtf8("\u00df")}, // capital sharp s
        {QString::fromUtf8("\u03a3"), QString::fromUtf8("\u03c2")}, // sigma and final sigma
        {QString::fromUtf8("\u212a"), "k"},                         // Kelvin sign
        {QString::fromUtf8("\u0130"), "i"},
        {"\x7f", QString::fromUtf8("\u0080")},
        {QString::fromUtf8("\u07ff"), QString::fromUtf8("\u0800")},
        {QString::fromUtf8("\uffff"), QString::fromUtf8("\U00010000")},
        {QString::fromUtf8("\ufb01"), QString::fromUtf8("\U0001F600")},
        {QString::fromUtf8("\U00010400"), QString::fromUtf8("\U00010428")}, // Deseret case pair
        {QString::fromUtf8("x\U00010400y"), QString::fromUtf8("X\U00010428Z")},
        // Beyond a first stretch of sixteen ASCII units.
        {QString::fromUtf8("Sixteen Units Long\U00010400"),
         QString::fromUtf8("sixteen units long\U00010428")},
        {QString::fromUtf8("Sixteen Units Long\u00c9a"),
         QString::fromUtf8("sixteen units long\u00e9B")},
        {QString(QChar(0xD801)), QString::fromUtf8("\U00010428")}, // a lone high surrogate
        {QString(QChar(0xDC00)), QString(QChar(0xDBFF))},          // a lone low surrogate
        {QString(QChar(0xDC00)) + QChar(0xD800), QString::fromUtf8("\U00010000")},
        {QString::fromUtf8("\u6771\u4eac"), QString::fromUtf8("\u6771\u4eac tokyo")},
    };
    return pairs;
}

// In the C locale QCollator compares folded UTF-16; the title order must agree with it on
// every pair, in both directions.
TEST(TitleCollation, CLocaleOrdersAsTheCollatorCompares)
{
    const TitleCollation collation(QLocale::c());
    QCollator collator(QLocale::c());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (const auto &[a, b] : trickyPairs()) {
        EXPECT_EQ(order(collation, a, b), sign(collator.compare(a, b)))
            << a.toStdString() << " / " << b.toStdString();
        EXPECT_EQ(order(collation, b, a), sign(collator.compare(b, a)))
            << b.toStdString() << " / " << a.toStdString();
    }

    // Random titles from an alphabet of the same hazards, many sharing long beginnings.
    const QString alphabet = QString::fromUtf8("aAbB\u00e4\u00c4\u00df\u03a3\u03c2\u212a\u0000"
                                               "\u07ff\u0800\uffff") +
                             QChar(0xD801) + QChar(0xDC00) + QChar(0xDC28);
    QRandomGenerator random(20261216);
    QStringList titles;
    for (int i = 0; i < 3000; ++i) {
        QString title = i % 3 ? QStringLiteral("shared beginning ") : QString();
        const int length = random.bounded(12);
        for (int j = 0; j < length; ++j)
            title += alphabet[random.bounded(int(alphabet.size()))];
        titles << title;
    }
    std::vector<const QString *> pointers;
    for (const QString &title : titles)
        pointers.push_back(&title);
    const std::vector<qint32> ranks = collation.ranks(pointers); // sorted in slices, merged
    for (int i = 0; i < 20000; ++i) {
        const auto a = std::size_t(random.bounded(int(titles.size())));
        const auto b = std::size_t(random.bounded(int(titles.size())));
        ASSERT_EQ(sign(ranks[a] - ranks[b]), sign(collator.compare(titles[a], titles[b])))
            << titles[a].toStdString() << " / " << titles[b].toStdString();
    }
}

TEST(TitleCollation, LocalesOrderAsTheirCollators)
{
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Swedish, QLocale::Sweden)}) {
        const TitleCollation collation(locale);
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (const auto &[a, b] : trickyPairs())
            EXPECT_EQ(order(collation, a, b), sign(collator.compare(a, b)))
                << locale.name().toStdString() << ": " << a.toStdString() << " / "
                << b.toStdString();
    }
}

} // namespace
} // namespace pelorin
