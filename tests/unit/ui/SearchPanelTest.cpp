/*
 * Drives a real SearchPanel and SearchView in an offscreen window and checks how input, view model
 * and widgets work together. The fixture wires the panel's callbacks to a log of strings and the
 * view's activation callback to a list of tabs. Tests then feed tabs through load() or
 * viewModel.load(), send keys to the window or mouse events to the list's viewport, and read the
 * outcome from the view model, the widgets and those two logs. Query, selection and scroll
 * requests live in the one view model that the view was built with, so a change made there must
 * show in the widgets and the other way round.
 */
#include "ui/SearchPanel.h"
#include "core/search/SearchViewModel.h"
#include "support/MemoryUserDefaults.h"
#include "support/PanelFixture.h"
#include "ui/EmptyStateView.h"
#include "ui/FailuresBanner.h"
#include "ui/ResultListModel.h"
#include "ui/ResultRowDelegate.h"
#include "ui/ResultsList.h"
#include "ui/SearchView.h"
#include "ui/ShownResult.h"
#include "ui/SpotlightTextField.h"
#include "ui/TabIcons.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// A panel with the search view in it, shown offscreen, its callbacks counted.
class PanelTest : public ::testing::Test {
protected:
    // The window has to be exposed before a test starts, because keys are sent to
    // panel.windowHandle(), which is null until the native window exists. ASSERT rather than
    // EXPECT stops the test here if that fails. The last processEvents() lets work queued by
    // showing finish, so it can't mix with what a test observes.
    void SetUp() override
    {
        view = new SearchView(viewModel, icons, [this](const Tab &tab) { activated << tab; }, {});
        panel.setContent(view);
        panel.onMoveUp = [this] { calls << QStringLiteral("up"); };
        panel.onMoveDown = [this] { calls << QStringLiteral("down"); };
        panel.onSubmit = [this] { calls << QStringLiteral("submit"); };
        panel.onEscape = [this] { calls << QStringLiteral("escape"); };
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        QApplication::processEvents();
    }

    // The second, empty list means no browser failed, so a load through here also leaves the
    // failures banner without text to show.
    void load(const QList<Tab> &tabs) { viewModel.load({tabs, {}}); }

    // Key presses through the window, as the window system delivers them.
    void type(const QString &text)
    {
        // toLatin1() turns a character outside Latin-1 into 0, so only Latin-1 text can be typed
        // this way.
        for (const QChar character : text)
            QTest::keyClick(panel.windowHandle(), character.toLatin1());
    }

    // The rectangle is in viewport coordinates and moves with scrolling: a row above the visible
    // part has a negative top. Mouse events built from it must therefore go to list.viewport(),
    // and it has to be asked for again after each scroll.
    QRect rowRect(int row) const
    {
        ResultsList &list = view->resultsList();
        return list.visualRect(list.model()->index(row, 0));
    }

    // Declaration order matters. viewModel is built from defaults, and the view shown in the panel
    // was given viewModel and icons. Members are destroyed in reverse, so the panel goes before
    // the objects its content works with.
    test::MemoryUserDefaults defaults;
    SearchViewModel viewModel{defaults};
    TabIcons icons{test::PanelFixture::knownFavicons(), test::PanelFixture::noBrowserIcons()};
    SearchPanel panel;
    SearchView *view = nullptr;
    QStringList calls;
    QList<Tab> activated;
};

TEST_F(PanelTest, TheFourKeysReachTheCallbacksAndNothingElse)
{
    // Shift and the keypad flag don't change what a key means, so Shift+Down is still "down" and
    // Enter on the keypad is "submit". Ctrl, Alt or Meta with an arrow, and Ctrl with Return,
    // leave the key to others.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString call; // empty: not intercepted
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, QStringLiteral("submit")},
        {Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("submit")},
        {Qt::Key_Escape, Qt::NoModifier, QStringLiteral("escape")},
        {Qt::Key_Down, Qt::NoModifier, QStringLiteral("down")},
        {Qt::Key_Up, Qt::NoModifier, QStringLiteral("up")},
        {Qt::Key_Down, Qt::ShiftModifier, QStringLiteral("down")},
        {Qt::Key_Up, Qt::KeypadModifier, QStringLiteral("up")},
        {Qt::Key_Down, Qt::ControlModifier, QString()},
        {Qt::Key_Down, Qt::AltModifier, QString()},
        {Qt::Key_Up, Qt::MetaModifier, QString()},
        {Qt::Key_Return, Qt::ControlModifier, QString()},
        {Qt::Key_A, Qt::NoModifier, QString()},
        {Qt::Key_Left, Qt::NoModifier, QString()},
    };
    for (const auto &[key, modifiers, call] : cases) {
        calls.clear();
        // The event is handed straight to interceptKey() instead of the window, so the return
        // value can be compared too: true means taken, and it must agree with whether a callback
        // ran.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        EXPECT_EQ(panel.interceptKey(event), !call.isEmpty()) << key;
        // Comparing the whole list also catches a callback that runs twice or a second one that
        // runs along with the first.
        EXPECT_EQ(calls, call.isEmpty() ? QStringList() : QStringList{call}) << key;
    }
}

TEST_F(PanelTest, KeysAreTakenBeforeTheQueryFieldSeesThem)
{
    viewModel.setQuery(QStringLiteral("abc"));
    SpotlightTextField &field = view->queryField();
    // The cursor sits between "a" and "b", away from both ends, so that a key leaking into the
    // field would show as a moved cursor. It also fixes where the typed "x" lands below: "abc"
    // becomes "axbc".
    field.setCursorPosition(1);
    QTest::keyClick(panel.windowHandle(), Qt::Key_Down);
    QTest::keyClick(panel.windowHandle(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("down"), QStringLiteral("up")}));
    // Shift-Up would have selected text in the field.
    EXPECT_FALSE(field.hasSelectedText());
    EXPECT_EQ(field.cursorPosition(), 1);

    // Other keys type into the field as usual.
    calls.clear();
    type(QStringLiteral("x"));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(viewModel.query(), QStringLiteral("axbc"));

    // Unset callbacks still take the key: Escape does not reach the field.
    panel.onEscape = nullptr;
    QTest::keyClick(panel.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(viewModel.query(), QStringLiteral("axbc"));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(PanelTest, AutoRepeatedArrowsMoveLikePresses)
{
    // One press followed by two auto-repeats must give three "down" entries, as holding the key
    // steps through the list. The flag is the last constructor argument, and the empty string
    // before it is the event's text.
    for (const bool repeat : {false, true, true}) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), repeat);
        panel.interceptKey(event);
    }
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    panel.interceptKey(up);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    panel.interceptKey(enter);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    panel.interceptKey(escape);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("down"), QStringLiteral("down"),
                                  QStringLiteral("down"), QStringLiteral("up"),
                                  QStringLiteral("submit"), QStringLiteral("escape")}));
}

TEST_F(PanelTest, TheQueryFieldAndTheViewModelFollowEachOther)
{
    SpotlightTextField &field = view->queryField();
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Search tabs…"));
    type(QStringLiteral("gi"));
    EXPECT_EQ(viewModel.query(), QStringLiteral("gi"));
    // Each keystroke is saved at once, not only the finished query: "g" is written first, then
    // "gi". The log holds key and value joined by an equals sign.
    EXPECT_EQ(defaults.writes, (QStringList{QStringLiteral("search.lastQuery.v1=g"),
                                            QStringLiteral("search.lastQuery.v1=gi")}));
    // The other direction: a query set in code replaces the typed text in the field.
    viewModel.setQuery(QStringLiteral("restored"));
    EXPECT_EQ(field.text(), QStringLiteral("restored"));

    // Showing again selects the whole query on the next turn of the loop.
    field.deselect();
    // The check right after this call must still find no selection, which proves that selecting is
    // deferred; only processEvents() lets it happen. Without deselect() before, an older selection
    // could hide the difference.
    viewModel.prepareForShow();
    EXPECT_FALSE(field.hasSelectedText());
    QApplication::processEvents();
    EXPECT_EQ(field.selectedText(), QStringLiteral("restored"));
    EXPECT_TRUE(field.hasFocus());
}

TEST_F(PanelTest, TheEmptyStateTellsNoTabsFromNoMatches)
{
    // What decides is whether the query string is empty, not whether there are tabs: the first and
    // last rows both have no tabs, yet three spaces switch the text from "No open browser tabs" to
    // "No matching tabs".
    const struct {
        QList<Tab> tabs;
        QString query;
        QString symbol, text;
    } cases[] = {
        {{}, QString(), QStringLiteral("safari"), QStringLiteral("No open browser tabs")},
        {test::PanelFixture::everydayTabs().tabs, QStringLiteral("zzzzqqq"),
         QStringLiteral("magnifyingglass"), QStringLiteral("No matching tabs")},
        // Spaces are a query here, although ranking treats them as none.
        {{},
         QStringLiteral("   "),
         QStringLiteral("magnifyingglass"),
         QStringLiteral("No matching tabs")},
    };
    // The rows share one view model, so both tabs and query are set anew each time; otherwise the
    // query of the row before would still apply.
    for (const auto &[tabs, query, symbol, text] : cases) {
        load(tabs);
        viewModel.setQuery(query);
        EXPECT_TRUE(view->emptyState().isVisible());
        EXPECT_FALSE(view->resultsList().isVisible());
        EXPECT_EQ(view->emptyState().symbolName(), symbol);
        EXPECT_EQ(view->emptyState().text(), text);
    }
    // The last row left three spaces as the query. It is cleared before the tabs arrive, so the
    // list is shown for a truly empty query.
    viewModel.setQuery(QString());
    load(test::PanelFixture::everydayTabs().tabs);
    EXPECT_TRUE(view->resultsList().isVisible());
    EXPECT_FALSE(view->emptyState().isVisible());
}

TEST_F(PanelTest, TheBannerNamesEachFailedBrowser)
{
    EXPECT_FALSE(view->failuresBanner().isVisible());
    // One failure of each wording: a missing permission, which gets a hint on where to grant it,
    // and a script error, whose own message "X" is passed through.
    const QList<TabFetchFailure> failures{
        {BrowserKind::chrome, TabProviderError::notAuthorized(QStringLiteral("com.google.Chrome"))},
        {BrowserKind::arc, TabProviderError::scriptFailed(
                               QStringLiteral("company.thebrowser.Browser"), QStringLiteral("X"))},
    };
    // The texts are passed in here, so the macOS wording can be checked on any platform. The
    // banner on screen uses PlatformTexts::current(), which is why the expectation below is put
    // together from that value instead of a literal.
    EXPECT_EQ(FailuresBanner::summary(failures, PlatformTexts::macOS()),
              QStringLiteral("Google Chrome: not authorized (System Settings → Privacy → "
                             "Automation) · Arc: X"));
    viewModel.load({test::PanelFixture::everydayTabs().tabs, failures});
    EXPECT_TRUE(view->failuresBanner().isVisible());
    EXPECT_EQ(view->failuresBanner().text(), QStringLiteral("Google Chrome: ") +
                                                 PlatformTexts::current().notAuthorizedSummary +
                                                 QStringLiteral(" · Arc: X"));
    // The detail "x" doesn't appear in the message for an invalid response, unlike the detail of a
    // script failure.
    EXPECT_EQ(FailuresBanner::message(TabProviderError::invalidResponse(QStringLiteral("x"))),
              QStringLiteral("invalid AppleScript response"));
    // A load without failures has to take the banner down again, as each load replaces the
    // failures of the one before.
    viewModel.load({test::PanelFixture::everydayTabs().tabs, {}});
    EXPECT_FALSE(view->failuresBanner().isVisible());
}

TEST_F(PanelTest, AClickSelectsAndActivatesExactlyThatRow)
{
    load(test::PanelFixture::everydayTabs().tabs);
    ResultsList &list = view->resultsList();
    // Held by value before the click, so the activated tab is compared with what row 2 showed when
    // it was clicked.
    const SearchResult third = viewModel.result(2);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowRect(2).center());
    EXPECT_EQ(viewModel.selectedIndex(), 2);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.first(), third.tab);

    // A press on one row and a release on another is no click.
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, rowRect(0).center());
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, rowRect(1).center());
    // The count is still the 1 from the click above; a press on row 0 released over row 1 adds
    // nothing.
    EXPECT_EQ(activated.size(), 1);
}

TEST_F(PanelTest, HoverSelectsWithoutScrolling)
{
    load(test::PanelFixture::manyTabs(200));
    ResultsList &list = view->resultsList();
    // Away from 0, so a scroll in either direction would change the value checked at the end.
    list.verticalScrollBar()->setValue(300);
    const ScrollTrigger before = viewModel.scrollTrigger();
    // Which row lies under the point depends on row height and scroll position, so the list is
    // asked instead of assuming a number.
    const QModelIndex hovered = list.indexAt(QPoint(100, 60));
    ASSERT_TRUE(hovered.isValid());
    QTest::mouseMove(list.viewport(), QPoint(100, 60));
    EXPECT_EQ(viewModel.selectedIndex(), hovered.row());
    // Equality covers the nonce too, so hovering must not even repeat the old request. If it did,
    // the list could move under the pointer and select yet another row.
    EXPECT_EQ(viewModel.scrollTrigger(), before);
    EXPECT_EQ(list.verticalScrollBar()->value(), 300);
}

TEST_F(PanelTest, ScrollRequestsBringTheRowIntoViewWithTheLeastMovement)
{
    load(test::PanelFixture::manyTabs(200));
    ResultsList &list = view->resultsList();
    const int viewportHeight = list.viewport()->height();

    // Down to row 30: the row ends exactly at the bottom edge, the least movement.
    for (int i = 0; i < 30; ++i)
        viewModel.moveDown();
    // Thirty steps down from row 0 select row 30. QRect::bottom() is top + height - 1, so a row
    // that ends flush with the viewport has its bottom at viewportHeight - 1, not at
    // viewportHeight.
    QRect row = rowRect(30);
    EXPECT_GE(row.top(), 0);
    EXPECT_EQ(row.bottom(), viewportHeight - 1);
    const int scrolled = list.verticalScrollBar()->value();

    // Up one row: it is in view already, nothing moves.
    viewModel.moveUp();
    EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);

    // The same row again (a new nonce) is a new request: scrolled away, it comes back each time.
    for (int request = 0; request < 2; ++request) {
        // Row 29 is selected since the step up. At scroll position 0 it must not be fully in view,
        // and the ASSERT makes sure of that; with a very tall viewport the check after
        // prepareForShow() would otherwise pass without any scrolling.
        list.verticalScrollBar()->setValue(0);
        ASSERT_FALSE(list.viewport()->rect().contains(rowRect(29)));
        viewModel.prepareForShow();
        EXPECT_TRUE(list.viewport()->rect().contains(rowRect(29))) << "request " << request;
    }
}

TEST_F(PanelTest, AScrollRequestWithoutItsRowIsIgnored)
{
    load(test::PanelFixture::manyTabs(3));
    // A query that finds nothing still resets to the top: row 0 of no rows, which the list
    // must not look up.
    const ScrollTrigger before = viewModel.scrollTrigger();
    viewModel.setQuery(QStringLiteral("zzzzqqq"));
    // Both parts count: the row is 0 and the nonce is one higher, so the request was really issued
    // although the model below has no rows to scroll to.
    EXPECT_EQ(viewModel.scrollTrigger(), (ScrollTrigger{0, before.nonce + 1}));
    EXPECT_EQ(view->resultsList().model()->rowCount(), 0);
    // The list still follows the next request that has its row.
    viewModel.setQuery(QString());
    EXPECT_EQ(view->resultsList().model()->rowCount(), 3);
    EXPECT_TRUE(view->resultsList().viewport()->rect().contains(rowRect(0)));
}

TEST_F(PanelTest, TypingRanksOncePerKeystrokeAndScrollsToTheTop)
{
    load(test::PanelFixture::manyTabs(2000));
    ResultsList &list = view->resultsList();
    // Starts far down, so that ending at 0 proves the reset. The value is clamped to the scroll
    // bar's range.
    list.verticalScrollBar()->setValue(2000);
    // Only the difference is compared, so rankings made by loading don't count. Typing "rev" gives
    // the queries "r", "re" and "rev", hence exactly 3.
    const qsizetype before = viewModel.rankings();
    type(QStringLiteral("rev"));
    EXPECT_EQ(viewModel.rankings() - before, 3);
    EXPECT_EQ(viewModel.selectedIndex(), 0);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    EXPECT_EQ(list.model()->rowCount(), viewModel.resultCount());
}

TEST_F(PanelTest, ARowIsPreparedOnceWhileTheResultsStay)
{
    load(test::PanelFixture::manyTabs(500));
    type(QStringLiteral("rev"));
    ResultsList &list = view->resultsList();
    const ResultListModel &model = list.resultModel();
    list.viewport()->repaint();
    // The address serves as the row's identity. As long as the results stay, the same address
    // after a repaint means the prepared row was kept. It must not be dereferenced once the query
    // changes, since the rows may then be gone.
    const ShownResult *first = &model.row(0);
    EXPECT_EQ(first->result, viewModel.result(0));
    // "rev" may match in the title or in the URL, so a highlight in either one is enough.
    EXPECT_FALSE(first->title.highlights.isEmpty() && first->url.highlights.isEmpty());

    // Selection moves and fading favicons repaint rows: the prepared rows are reused.
    viewModel.moveDown();
    list.viewport()->repaint();
    list.viewport()->repaint();
    EXPECT_EQ(&model.row(0), first);

    // Another keystroke: other results, rows prepared anew.
    type(QStringLiteral("i"));
    list.viewport()->repaint();
    ASSERT_GT(model.rowCount(), 0);
    // Contents are compared here, not addresses: a newly prepared row might happen to lie in the
    // memory of the old one.
    EXPECT_EQ(model.row(0).result, viewModel.result(0));
}

TEST_F(PanelTest, OnlyTheVisibleRowsArePainted)
{
    // A delegate that counts what it paints.
    struct Counting final : QStyledItemDelegate {
        mutable int painted = 0;
        void paint(QPainter *, const QStyleOptionViewItem &, const QModelIndex &) const override
        {
            ++painted;
        }
        QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
        {
            return {600, ResultRowDelegate::rowHeight + ResultRowDelegate::rowSpacing};
        }
    } counting;
    ResultsList &list = view->resultsList();
    // The view doesn't take ownership of a delegate. This one is a local variable that dies before
    // the list does, which is why the test ends by setting the delegate back to null.
    list.setItemDelegate(&counting);
    load(test::PanelFixture::manyTabs(10'000));
    // Integer division gives the rows that fit whole; 2 more allow for one cut off at the top and
    // one at the bottom. With a viewport of 430 and a step of 50, that would be 8 + 2 = 10.
    const int visible =
        list.viewport()->height() / (ResultRowDelegate::rowHeight + ResultRowDelegate::rowSpacing) +
        2;
    // Reset right before repaint(), which paints synchronously, so only this one pass is counted
    // and not what loading caused.
    counting.painted = 0;
    list.viewport()->repaint();
    EXPECT_GT(counting.painted, 0);
    EXPECT_LE(counting.painted, visible);
    counting.painted = 0;
    // The middle of the list is where painting everything above the viewport would show up as
    // thousands of rows.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    list.viewport()->repaint();
    EXPECT_LE(counting.painted, visible);
    list.setItemDelegate(nullptr);
}

} // namespace
} // namespace pelorin
