#include "ui/PanelKeys.h"
#include "support/FakeHost.h"
#include "support/MemoryUserDefaults.h"
#include "support/PanelFixture.h"
#include "ui/ResultRowDelegate.h"
#include "ui/ResultsList.h"
#include "ui/SearchPanel.h"
#include "ui/SearchPanelController.h"
#include "ui/SearchView.h"
#include "ui/SpotlightTextField.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace pelorin {
namespace {

constexpr int rowPitch = ResultRowDelegate::rowHeight + ResultRowDelegate::rowSpacing;

TEST(PanelKeyTable, EachKeyAndModifierMeansOneActionOrNone)
{
    using A = PanelAction;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        PanelKey expected;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, {A::submit}},
        {Qt::Key_Enter, keypad, {A::submit}},
        {Qt::Key_Return, shift, {A::submit}},
        {Qt::Key_Return, ctrl, {}},
        {Qt::Key_Escape, Qt::NoModifier, {A::dismiss}},
        {Qt::Key_Up, keypad, {A::moveUp}},
        {Qt::Key_Down, shift, {A::moveDown}},
        {Qt::Key_Down, alt, {}},
        {Qt::Key_Up, Qt::MetaModifier, {}},
        {Qt::Key_1, alt, {A::pickVisibleRow, 1}},
        {Qt::Key_9, alt, {A::pickVisibleRow, 9}},
        {Qt::Key_7, alt | keypad, {A::pickVisibleRow, 7}},
        {Qt::Key_0, alt, {}},
        {Qt::Key_3, alt | ctrl, {}},
        {Qt::Key_3, Qt::NoModifier, {}},
        {Qt::Key_C, ctrl, {A::copyURL, 0, true}},
        {Qt::Key_C, ctrl | shift, {A::copyTitleAndURL, 0, true}},
        {Qt::Key_C, ctrl | alt, {}},
        {Qt::Key_W, ctrl, {A::closeTab}},
        {Qt::Key_W, ctrl | shift, {}},
        {Qt::Key_W, Qt::NoModifier, {}},
        {Qt::Key_Delete, shift, {A::closeTab, 0, true}},
        {Qt::Key_Delete, Qt::NoModifier, {}},
        {Qt::Key_Delete, ctrl | shift, {}},
        {Qt::Key_A, Qt::NoModifier, {}},
        {Qt::Key_Left, Qt::NoModifier, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(panelKey(c.key, c.modifiers), c.expected)
            << QKeySequence(c.key | c.modifiers.toInt()).toString().toStdString();
    }
    // The field sees the releases of every key it saw pressed: the copy and close keys reach it
    // when the panel leaves them to it.
    EXPECT_TRUE(takesRelease(A::moveDown));
    EXPECT_TRUE(takesRelease(A::pickVisibleRow));
    EXPECT_FALSE(takesRelease(A::copyURL));
    EXPECT_FALSE(takesRelease(A::closeTab));
}

// A panel shown over a browserless session; Enter's callback records the row it would open.
class PanelKeysTest : public ::testing::Test {
protected:
    PanelKeysTest()
    {
        // Shown without a showing's refresh, which would load the browserless session's
        // nothing over the tabs of the test. Keys go to the active window's query field.
        controller.panel().show();
        controller.panel().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&controller.panel()));
        controller.panel().onSubmit = [this] {
            submitted.push_back(controller.viewModel().selectedIndex());
        };
    }

    void load(const QList<Tab> &tabs) { controller.viewModel().load({tabs, {}}); }
    ResultsList &list() { return controller.view().resultsList(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(controller.panel().windowHandle(), key, modifiers);
    }
    // The row's hint, and its place, as painted.
    QImage hintArea(int row)
    {
        list().viewport()->repaint();
        const QRect rect = list().visualRect(list().model()->index(row, 0));
        const QRect cap(rect.right() - ResultRowDelegate::listPadding - 26,
                        rect.top() + rect.height() / 2 - 12, 26, 22);
        return list().viewport()->grab(cap).toImage();
    }

    test::FakeWorkspace workspace;
    TabAggregator aggregator{workspace, {}};
    TabSession session{aggregator};
    test::MemoryUserDefaults defaults;
    ToolkitWindowActivation windows;
    SearchPanelController controller{{session, defaults, windows,
                                      test::PanelFixture::knownFavicons(),
                                      test::PanelFixture::noBrowserIcons()}};
    std::vector<qint64> submitted;
};

TEST_F(PanelKeysTest, AltAndADigitOpensThatVisibleRowAsEnterDoes)
{
    load(test::PanelFixture::manyTabs(200));
    const int visibleRows = list().viewport()->height() / rowPitch;
    ASSERT_GE(visibleRows, 5);
    ASSERT_LT(visibleRows, 9);
    struct Case {
        const char *name;
        int tabs;
        int scrolledTo; // pixels
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qint64 opened; // -1: nothing
    };
    const Case cases[] = {
        {"the third of five", 5, 0, Qt::Key_3, Qt::AltModifier, 2},
        {"fewer rows than the digit", 5, 0, Qt::Key_6, Qt::AltModifier, -1},
        {"no rows", 0, 0, Qt::Key_1, Qt::AltModifier, -1},
        {"scrolled: the top row", 200, 10 * rowPitch, Qt::Key_1, Qt::AltModifier, 10},
        {"scrolled: the fourth row", 200, 10 * rowPitch, Qt::Key_4, Qt::AltModifier, 13},
        {"a top row mostly scrolled away counts not", 200, 10 * rowPitch + rowPitch * 2 / 3,
         Qt::Key_1, Qt::AltModifier, 11},
        {"past the rows in view", 200, 0, Qt::Key(Qt::Key_1 + visibleRows), Qt::AltModifier, -1},
        {"with Control too", 5, 0, Qt::Key_3, Qt::AltModifier | Qt::ControlModifier, -1},
        {"without Alt", 5, 0, Qt::Key_3, Qt::NoModifier, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(test::PanelFixture::manyTabs(c.tabs));
        list().verticalScrollBar()->setValue(c.scrolledTo);
        submitted.clear();
        press(c.key, c.modifiers);
        EXPECT_EQ(submitted, c.opened < 0 ? std::vector<qint64>() : std::vector<qint64>{c.opened});
        if (c.opened >= 0) {
            EXPECT_EQ(controller.viewModel().selectedIndex(), c.opened);
        }
    }
}

TEST_F(PanelKeysTest, ControlCCopiesTheSelectedTabUnlessTheFieldHasASelection)
{
    load(test::PanelFixture::everydayTabs().tabs);
    controller.viewModel().select(1);
    const Tab second = controller.viewModel().selected()->tab;
    SpotlightTextField &field = controller.view().queryField();
    struct Case {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        bool fieldSelection;
        QString copied;
    };
    const Case cases[] = {
        {"the URL", Qt::ControlModifier, false, second.url},
        {"title and URL", Qt::ControlModifier | Qt::ShiftModifier, false,
         second.title + QStringLiteral(" \u2014 ") + second.url},
        {"the field's selection", Qt::ControlModifier, true, QStringLiteral("do")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        if (c.fieldSelection) {
            field.setText(QStringLiteral("do"));
            controller.viewModel().select(1);
            field.selectAll();
        } else {
            field.deselect();
        }
        ASSERT_TRUE(controller.panel().isVisible());
        ASSERT_FALSE(field.hasSelectedText() && !c.fieldSelection);
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, c.modifiers,
                       c.modifiers & Qt::ShiftModifier ? QStringLiteral("C") : QString());
        QCoreApplication::sendEvent(controller.panel().windowHandle(), &copy);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
    }
    // An untitled tab's "title — URL" is its URL alone.
    Tab untitled;
    untitled.url = QStringLiteral("https://example.org/");
    EXPECT_EQ(SearchPanelController::copiedText(untitled, true), untitled.url);
}

TEST_F(PanelKeysTest, DigitsShowOverTheFirstNineVisibleRowsOnlyWhileAltIsHeld)
{
    load(test::PanelFixture::manyTabs(40));
    list().verticalScrollBar()->setValue(3 * rowPitch);
    const QImage plainTop = hintArea(3);
    QWindow *window = controller.panel().windowHandle();

    QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(list().showsDigitHints());
    const QImage firstHint = hintArea(3);
    EXPECT_NE(firstHint, plainTop);
    // The digit is the row's place in view: scrolled to the top, the same row shows another.
    list().verticalScrollBar()->setValue(0);
    EXPECT_NE(hintArea(3), firstHint);
    list().verticalScrollBar()->setValue(3 * rowPitch);
    EXPECT_EQ(hintArea(3), firstHint);

    QTest::keyRelease(window, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_FALSE(list().showsDigitHints());
    EXPECT_EQ(hintArea(3), plainTop);

    // Hiding the panel with Alt still down hides them too.
    QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
    ASSERT_TRUE(list().showsDigitHints());
    controller.hide();
    EXPECT_FALSE(list().showsDigitHints());
}

} // namespace
} // namespace pelorin
