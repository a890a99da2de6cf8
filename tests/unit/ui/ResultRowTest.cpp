#include "ui/AccountColor.h"
#include "ui/BrowserBadge.h"
#include "ui/HighlightedText.h"
#include "ui/ResultRowDelegate.h"
#include "ui/ShownResult.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(AccountColor, HashesTheHintsUtf8BytesIntoThePalette)
{
    const struct {
        QString hint;
        std::size_t entry;
    } cases[] = {
        {QString(), 1},                 // 5381 mod 10
        {QStringLiteral("Work"), 8},    //
        {QStringLiteral("Personal"), 3} //
    };
    for (const auto &[hint, entry] : cases) {
        EXPECT_EQ(AccountColor::paletteIndex(hint), entry) << hint.toStdString();
        EXPECT_EQ(AccountColor::color(hint), AccountColor::palette()[entry]);
    }
    EXPECT_EQ(AccountColor::palette()[0], QColor::fromRgbF(0.42f, 0.55f, 0.72f));
    EXPECT_EQ(AccountColor::palette()[9], QColor::fromRgbF(0.52f, 0.60f, 0.48f));
    // Non-ASCII hints hash their UTF-8 bytes, and wrap around 64 bits without trouble.
    const QString longHint = QString(300, QChar(u'é'));
    EXPECT_EQ(AccountColor::paletteIndex(longHint), AccountColor::paletteIndex(longHint));
    EXPECT_LT(AccountColor::paletteIndex(longHint), AccountColor::paletteSize);
}

HighlightStyle style(Qt::TextElideMode mode = Qt::ElideRight)
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    QFont bold = font;
    bold.setBold(true);
    return {font, bold, Qt::black, Qt::blue, mode};
}

// The highlighted characters of a line, as text.
QString highlighted(const HighlightedText &line)
{
    QString result;
    for (const QTextLayout::FormatRange &range : line.highlightRanges())
        result += line.displayedText().mid(range.start, range.length) + u'|';
    return result;
}

TEST(HighlightedText, PositionsCountUserPerceivedCharacters)
{
    const struct {
        QString text;
        QList<qsizetype> highlights;
        QString expected;
    } cases[] = {
        {QStringLiteral("github"), {0, 1, 2}, QStringLiteral("git|")},
        // "é" written as e + combining acute is one character: position 1 is the "x".
        {QStringLiteral("e\u0301xe"), {1}, QStringLiteral("x|")},
        {QStringLiteral("e\u0301xe"), {0}, QStringLiteral("e\u0301|")},
        // A flag is two code points, four UTF-16 units, one character.
        {QStringLiteral("a\U0001F1F5\U0001F1F9b"),
         {1, 2},
         QStringLiteral("\U0001F1F5\U0001F1F9b|")},
        // Past the end, negative and repeated positions change nothing.
        {QStringLiteral("abc"), {2, 3, 99, -1, 2}, QStringLiteral("c|")},
        {QString(), {0}, QString()},
        {QStringLiteral("a b"), {0, 2}, QStringLiteral("a|b|")},
    };
    for (const auto &[text, highlights, expected] : cases) {
        const HighlightedText line(text, highlights, style(), 10'000);
        EXPECT_FALSE(line.isElided());
        EXPECT_EQ(highlighted(line), expected) << text.toStdString();
    }
}

TEST(HighlightedText, ACutLineKeepsTheHighlightsItStillShows)
{
    const QString url =
        QStringLiteral("https://example.com/") + QString(200, u'x') + QStringLiteral("/end");
    const QList<qsizetype> highlights{8, 9, 10, qsizetype(url.size() - 3), 120};
    const HighlightedText full(url, highlights, style(Qt::ElideMiddle), 10'000);

    // Middle: both ends stay, the middle (position 120) is cut away.
    const HighlightedText middle(url, highlights, style(Qt::ElideMiddle), 200);
    EXPECT_TRUE(middle.isElided());
    EXPECT_LE(middle.width(), 200);
    EXPECT_TRUE(middle.displayedText().startsWith(QStringLiteral("https://exa")));
    EXPECT_TRUE(middle.displayedText().endsWith(QStringLiteral("/end")));
    EXPECT_TRUE(middle.displayedText().contains(u'\u2026'));
    EXPECT_EQ(highlighted(middle), QStringLiteral("exa|e|"));

    // Tail: the start stays with its highlights; the end's are gone with it.
    const HighlightedText tail(url, highlights, style(Qt::ElideRight), 200);
    EXPECT_TRUE(tail.displayedText().endsWith(u'\u2026'));
    EXPECT_EQ(highlighted(tail), QStringLiteral("exa|"));
    EXPECT_LE(tail.width(), 200);

    // No room at all: only the ellipsis, nothing highlighted.
    const HighlightedText none(url, highlights, style(Qt::ElideRight), 0);
    EXPECT_EQ(none.displayedText(), QStringLiteral("\u2026"));
    EXPECT_TRUE(none.highlightRanges().isEmpty());
}

TEST(HighlightedText, ACutNeverSplitsACharacter)
{
    // Sixty flags: any cut inside one would leave half a flag.
    QString flags;
    for (int i = 0; i < 60; ++i)
        flags += QStringLiteral("\U0001F1F5\U0001F1F9");
    for (const Qt::TextElideMode mode : {Qt::ElideRight, Qt::ElideMiddle, Qt::ElideLeft}) {
        const HighlightedText line(flags, {0, 59}, style(mode), 120);
        const QString shown = line.displayedText();
        const qsizetype ellipsis = shown.indexOf(u'\u2026');
        ASSERT_GE(ellipsis, 0);
        EXPECT_EQ(ellipsis % 4, 0) << int(mode);
        EXPECT_EQ((shown.size() - ellipsis - 1) % 4, 0) << int(mode);
    }
}

TEST(ResultRow, HighlightsOnlyThePartTheResultMatchedIn)
{
    Tab tab;
    tab.title = QStringLiteral("Pull requests");
    tab.url = QStringLiteral("https://github.com/");
    tab.accountHint = QStringLiteral("Work");
    const QList<qsizetype> positions{0, 1};
    const QList<HighlightedText::Prepared::Range> firstTwo{{0, 2}};
    for (const MatchField field :
         {MatchField::title, MatchField::url, MatchField::browser, MatchField::accountHint}) {
        const ShownResult shown({tab, 0, positions, field, {}});
        EXPECT_EQ(shown.title.highlights, field == MatchField::title
                                              ? firstTwo
                                              : QList<HighlightedText::Prepared::Range>());
        EXPECT_EQ(shown.url.highlights,
                  field == MatchField::url ? firstTwo : QList<HighlightedText::Prepared::Range>());
        EXPECT_EQ(shown.browserHighlights,
                  field == MatchField::browser ? positions : QList<qsizetype>());
        EXPECT_EQ(shown.accountHighlights,
                  field == MatchField::accountHint ? positions : QList<qsizetype>());
    }
    // "(untitled)" is not the tab's text: nothing in it is highlighted.
    tab.title.clear();
    const ShownResult untitled({tab, 0, positions, MatchField::title, {}});
    EXPECT_EQ(untitled.title.text, QStringLiteral("(untitled)"));
    EXPECT_TRUE(untitled.title.highlights.isEmpty());
    EXPECT_EQ(ShownResult::displayedTitle(QStringLiteral(" ")), QStringLiteral(" "));
}

TEST(BrowserBadge, ColoursFollowSelectionSubtletyAndTint)
{
    PanelColors colors;
    colors.secondary = QColor(0, 0, 0, 128);
    colors.accent = QColor(10, 100, 200);
    const QColor tint = AccountColor::color(QStringLiteral("Work"));
    auto badge = [&](bool selected, bool subtle, std::optional<QColor> withTint) {
        return BrowserBadge(QStringLiteral("Chromium"), {selected, subtle, withTint, {}}, colors,
                            180);
    };
    auto alpha = [](const QColor &color) { return qRound(color.alphaF() * 100); };

    const struct {
        bool selected, subtle;
        std::optional<QColor> tint;
        int textAlpha, fillAlpha, fontSize;
    } cases[] = {
        {true, false, std::nullopt, 95, 20, 10}, {true, true, std::nullopt, 90, 12, 9},
        {false, false, std::nullopt, 50, 6, 10}, {false, true, std::nullopt, 50, 4, 9},
        {true, true, tint, 90, 45, 9},           {false, true, tint, 50, 22, 9},
    };
    for (const auto &c : cases) {
        const BrowserBadge made = badge(c.selected, c.subtle, c.tint);
        SCOPED_TRACE(testing::Message() << c.selected << c.subtle << c.tint.has_value());
        EXPECT_EQ(alpha(made.textColor()), c.textAlpha);
        EXPECT_EQ(alpha(made.backgroundFill()), c.fillAlpha);
        EXPECT_EQ(made.fontPixelSize(), c.fontSize);
        EXPECT_EQ(made.highlightColor(), c.selected ? QColor(Qt::white) : colors.accent);
        if (c.tint) {
            EXPECT_EQ(made.backgroundFill().rgb(), c.tint->rgb());
        } else if (c.selected) {
            EXPECT_EQ(made.backgroundFill().rgb(), QColor(Qt::white).rgb());
        }
    }
}

} // namespace
} // namespace pelorin
