/*
 * Drives the settings window through clicks, key presses and direct calls on its view, then checks
 * what it shows and what reaches the store, the login item and the hotkey callback. Each test
 * begins with openWindow, because the store and the window do not exist before it; values that the
 * store should find at its start go into the fakes earlier. The fakes and the events list keep
 * their entries in order, so the tests compare whole lists and notice an extra or repeated call as
 * well as a missing one.
 */
#include "ui/settings/SettingsView.h"

#include "SettingsTestWindow.h"
#include "core/settings/AppVersion.h"
#include "core/settings/MenuBarMenu.h"
#include "ui/TrayMenu.h"
#include "ui/settings/HotkeyRecorder.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using SettingsViewTest = test::SettingsWindowTest;

TEST_F(SettingsViewTest, TheWindowHasItsTitleAndAFixedSize)
{
    openWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pelorin — Settings"));
    // Equal minimum, maximum and current sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->size(), QSize(520, 380));
    EXPECT_EQ(window->minimumSize(), QSize(520, 380));
    EXPECT_EQ(window->maximumSize(), QSize(520, 380));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Closing hides: the next open shows the same window with the same content.
    SettingsView *content = &view();
    window->close();
    EXPECT_FALSE(window->isVisible());
    window->present();
    EXPECT_TRUE(window->isVisible());
    // The address is compared, not the look: a view rebuilt by present() would fail here even with
    // the same content.
    EXPECT_EQ(&view(), content);
}

TEST_F(SettingsViewTest, ThreeTabsWithTheirSymbolsAndAPlaceForThePermissionsPage)
{
    openWindow();
    QTabWidget &tabs = view().tabs();
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("General"));
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("Permissions"));
    EXPECT_EQ(tabs.tabText(2), QStringLiteral("About"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(tabs.tabIcon(i).isNull()) << i;
    EXPECT_EQ(tabs.currentIndex(), SettingsView::generalTab);

    // A QPointer turns null when its widget is destroyed, so the check after the swap shows that
    // the old page is deleted during setPermissionsPage, not merely taken out of the tabs or left
    // for the event loop.
    QPointer<QWidget> placeholder = view().permissionsPage();
    ASSERT_TRUE(placeholder);
    // Selected before the swap on purpose: a QTabWidget that loses its current page moves to a
    // neighbour, so the replacement has to restore the selection as well as the text and icon.
    tabs.setCurrentIndex(SettingsView::permissionsTab);
    // Created without a parent and not deleted here: once it is a page, the tab widget is its
    // ancestor and destroys it with the window.
    auto *page = new QLabel(QStringLiteral("browser connection"));
    view().setPermissionsPage(page);
    EXPECT_TRUE(placeholder.isNull());
    EXPECT_EQ(tabs.widget(SettingsView::permissionsTab), page);
    EXPECT_EQ(tabs.tabText(SettingsView::permissionsTab), QStringLiteral("Permissions"));
    EXPECT_FALSE(tabs.tabIcon(SettingsView::permissionsTab).isNull());
    EXPECT_EQ(tabs.currentIndex(), SettingsView::permissionsTab);
    EXPECT_EQ(tabs.count(), 3);
}

TEST_F(SettingsViewTest, TheShortcutRowIsLaidOutAsSpecified)
{
    openWindow();
    HotkeyRecorder &recorder = view().recorder();
    EXPECT_EQ(recorder.size(), QSize(200, 28));
    // The first label of the section.
    QLabel *label = recorder.parentWidget()->findChildren<QLabel *>().value(0);
    // value(0) gives a null pointer for an empty list, so a section without labels stops the test
    // here instead of crashing on the next line.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Shortcut:"));
    EXPECT_EQ(label->width(), 120);
    EXPECT_TRUE(label->alignment().testFlag(Qt::AlignRight));
    // Label, recorder and button side by side, centred on one line.
    QPushButton &reset = view().resetButton();
    // Geometry is relative to the parent widget, so these comparisons need the label, the recorder
    // and the button to share one parent.
    EXPECT_LT(label->geometry().right(), recorder.geometry().left());
    EXPECT_LT(recorder.geometry().right(), reset.geometry().left());
    // One pixel of tolerance covers integer rounding: a recorder 28 high at y 0 has its centre at
    // 13, while a label 17 high centred beside it may start at 5 or 6 and have its centre at 13 or
    // 14.
    EXPECT_NEAR(label->geometry().center().y(), recorder.geometry().center().y(), 1);
    EXPECT_NEAR(reset.geometry().center().y(), recorder.geometry().center().y(), 1);
}

TEST_F(SettingsViewTest, ResetStoresThePlatformDefaultThenReregistersEvenWhenAlreadySet)
{
    // Differs from resetCombo, so that the first click on reset has something to change. It must
    // be in the defaults before openWindow builds the store.
    defaults.setData(SettingsStore::hotkeyKey, HotkeyCombo{40, CarbonModifier::command}.toJson());
    openWindow();
    EXPECT_EQ(view().recorder().text(), QStringLiteral("Super+K"));
    // From here on the list holds only what the two resets write.
    defaults.writes.clear();

    QTest::mouseClick(&view().resetButton(), Qt::LeftButton);
    EXPECT_EQ(store->hotkey(), resetCombo);
    EXPECT_EQ(view().recorder().text(), QStringLiteral("Ctrl+Alt+Space"));
    EXPECT_EQ(defaults.values.value(SettingsStore::hotkeyKey).toByteArray(), resetCombo.toJson());
    // The combo is already the default now, yet this click must write and call back again, hence
    // two equal entries in both lists. The stored part of each event shows that the store is
    // updated before the callback runs.
    QTest::mouseClick(&view().resetButton(), Qt::LeftButton);
    EXPECT_EQ(defaults.writes, (QStringList{SettingsStore::hotkeyKey, SettingsStore::hotkeyKey}));
    EXPECT_EQ(events, (QStringList{QStringLiteral("hotkeyChange ⌃⌥Space (stored ⌃⌥Space)"),
                                   QStringLiteral("hotkeyChange ⌃⌥Space (stored ⌃⌥Space)")}));
}

TEST_F(SettingsViewTest, TheMenusKeysWorkInTheWindowButNotWhileAShortcutIsRecorded)
{
    openWindow();
    MenuBarMenu model;
    TrayMenu menu(model);
    menu.addKeyEquivalents(*window);
    // The callbacks are set after the menu is built and its keys are added, so the events expected
    // below also require that they are looked up when a key arrives.
    model.onPreferences = [this] { events << QStringLiteral("preferences"); };
    model.onQuit = [this] { events << QStringLiteral("quit"); };
    QTest::keyClick(window->windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(events, (QStringList{QStringLiteral("preferences"), QStringLiteral("quit")}));

    // Being recorded, Control+Q is the new shortcut, not the end of the program.
    events.clear();
    QTest::mouseClick(&view().recorder(), Qt::LeftButton);
    // Without this stop, a recorder that failed to start would let the next key reach the quit
    // entry, and the failure would point at the wrong place.
    ASSERT_TRUE(view().recorder().isRecording());
    QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(events, QStringList{QStringLiteral("hotkeyChange ⌃Q (stored ⌃Q)")});
}

TEST_F(SettingsViewTest, TheRecorderFollowsTheStore)
{
    openWindow();
    EXPECT_EQ(view().recorder().currentCombo(), store->hotkey());
    store->setHotkey({96, CarbonModifier::shift});
    EXPECT_EQ(view().recorder().text(), QStringLiteral("Shift+F5"));
    // Switching tabs and back keeps the store's value: the view holds none of its own.
    view().tabs().setCurrentIndex(SettingsView::aboutTab);
    view().tabs().setCurrentIndex(SettingsView::generalTab);
    EXPECT_EQ(view().recorder().text(), QStringLiteral("Shift+F5"));
    // The callback reports changes made by the user in the window; a change made directly in the
    // store updates the recorder without calling it.
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SettingsViewTest, LaunchAtLoginShowsTheStatusAndTogglesTheLoginItem)
{
    loginItems.currentStatus = LoginItemStatus::enabled;
    openWindow();
    QCheckBox &box = view().launchAtLoginBox();
    // On the box itself: the widget reaches across the section, its clickable part does not.
    const QPoint onBox(box.height() / 2, box.height() / 2);
    EXPECT_EQ(box.text(), QStringLiteral("Launch at login"));
    EXPECT_TRUE(box.isChecked());

    QTest::mouseClick(&box, Qt::LeftButton, {}, onBox);
    EXPECT_FALSE(box.isChecked());
    EXPECT_FALSE(store->launchAtLogin());
    EXPECT_EQ(loginItems.currentStatus, LoginItemStatus::notRegistered);
    // The keyboard's toggle as well.
    box.setFocus(Qt::TabFocusReason);
    // The key goes to the window, which passes it to the widget with focus, so the box needs the
    // focus first.
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(loginItems.calls, (QList<bool>{false, true}));

    // A refused change keeps the user's choice on screen until the next launch.
    loginItems.refuse = true;
    QTest::mouseClick(&box, Qt::LeftButton, {}, onBox);
    EXPECT_FALSE(box.isChecked());
    EXPECT_FALSE(store->launchAtLogin());
    // The refused attempt is recorded too: the third entry is the request to switch off.
    EXPECT_EQ(loginItems.calls, (QList<bool>{false, true, false}));

    // A change made elsewhere shows without touching the login item again.
    store->setLaunchAtLogin(true);
    EXPECT_TRUE(box.isChecked());
    // The fourth call comes from the store's own setter. A box that answered its new check mark by
    // setting the store again would make a fifth.
    EXPECT_EQ(loginItems.calls.size(), 4);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SettingsViewTest, AboutShowsTheNameAndASelectableVersion)
{
    openWindow();
    view().tabs().setCurrentIndex(SettingsView::aboutTab);
    QLabel &version = view().versionLabel();
    EXPECT_EQ(version.text(), AppVersion::full());
    EXPECT_TRUE(version.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // QFont tells what was asked for and QFontInfo what the system matched; either one being fixed
    // pitch is enough.
    EXPECT_TRUE(version.font().fixedPitch() || QFontInfo(version.font()).fixedPitch());
    QStringList texts;
    for (const QLabel *label :
         view().tabs().widget(SettingsView::aboutTab)->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Pelorin")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Search across all open browser tabs.")));
    // The symbol is drawn.
    const QLabel *symbol = view().tabs().widget(SettingsView::aboutTab)->findChild<QLabel *>();
    // findChild returns the first match, so the symbol has to come before the name and the version
    // among the page's labels.
    ASSERT_NE(symbol, nullptr);
    EXPECT_FALSE(symbol->pixmap().isNull());
}

TEST_F(SettingsViewTest, SaysHowTheDesktopHoldsTheShortcut)
{
    openWindow();
    using State = HotkeyStatus::State;
    using Kind = HotkeyRoute::Kind;
    const HotkeyRoute grab{Kind::grab, QStringLiteral("the X11 key grab"), {}, false};
    const HotkeyRoute kde{Kind::desktopService, QStringLiteral("KDE's global shortcuts"),
                          QStringLiteral("Held by KDE's global shortcuts"), false};
    const HotkeyRoute gnome{Kind::desktopKeybinding, QStringLiteral("GNOME's custom shortcuts"),
                            QStringLiteral("Set in GNOME Settings"), true};
    const HotkeyRoute sway{
        Kind::userConfiguration, QStringLiteral("sway's configuration"), {}, true};
    const QString line = QStringLiteral("bindsym Mod1+Tab exec pelorin --toggle");
    // Each row gives a route, a status and the expected display. The bind button is expected only
    // for the two routes whose last field is true, and only while the state is needsUser: sway
    // shows it with a line to write and hides it once live. The caption is matched by a part of
    // its text.
    const struct {
        const char *what;
        HotkeyRoute route;
        HotkeyStatus status;
        const char *captionHas;
        bool lineShown;
        bool bindShown;
    } cases[] = {
        {"a grab", grab, {State::live, {}, {}, {}}, "from anywhere", false, false},
        {"held by the desktop",
         kde,
         {State::live, {}, {}, {}},
         "Held by KDE's global shortcuts",
         false,
         false},
        {"still asked",
         kde,
         {State::pending, {}, {}, {}},
         "Asking KDE's global shortcuts",
         false,
         false},
        {"taken, and by whom",
         kde,
         {State::refused, QStringLiteral("Spectacle"), {}, {}},
         "taken by Spectacle",
         false,
         false},
        {"taken by someone",
         grab,
         {State::refused, {}, {}, {}},
         "taken by another application",
         false,
         false},
        {"consent asked",
         gnome,
         {State::needsUser, {}, QStringLiteral("Pelorin can add it."), {}},
         "Pelorin can add it.",
         false,
         true},
        {"a line to write",
         sway,
         {State::needsUser, {}, QStringLiteral("Add this line:"), line},
         "Add this line:",
         true,
         true},
        {"bound since",
         sway,
         {State::live, {}, QStringLiteral("Bound in sway."), {}},
         "Bound in sway.",
         false,
         false},
    };
    // One view goes through all rows in turn, so each state must also undo the one before: the
    // last row has to hide the line and the button that the row above it showed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        view().showHotkeyState(c.route, c.status);
        EXPECT_TRUE(view().shortcutCaption().text().contains(QLatin1String(c.captionHas)))
            << view().shortcutCaption().text().toStdString();
        // isVisibleTo looks only at hiding between the widget and the view, so the answer does not
        // depend on the window being on screen.
        EXPECT_EQ(view().configurationLine().isVisibleTo(&view()), c.lineShown);
        EXPECT_EQ(view().bindButton().isVisibleTo(&view()), c.bindShown);
        // Holds for refused and pending states too, so that the user can still choose another
        // shortcut.
        EXPECT_TRUE(view().recorder().isEnabled());
    }

    // The line goes to the clipboard as shown; the bind button asks the route.
    view().showHotkeyState(sway, {State::needsUser, {}, QStringLiteral("Add this line:"), line});
    view().copyLineButton().click();
    EXPECT_EQ(QApplication::clipboard()->text(), line);
    int asked = 0;
    view().onBindRequested = [&] { ++asked; };
    view().bindButton().click();
    // The view only passes the request on, once for each click; the binding itself is left to the
    // callback.
    EXPECT_EQ(asked, 1);

    // Nothing delivers a key: no recorder to use.
    view().showHotkeyState({}, {State::unavailable, {}, QStringLiteral("No service."), {}});
    EXPECT_FALSE(view().recorder().isEnabled());
    EXPECT_FALSE(view().resetButton().isEnabled());
}

TEST_F(SettingsViewTest, SaysWhenTheBrowsersWindowMayStayBehind)
{
    openWindow();
    view().setWindowRaiseLimit({});
    // isHidden reports an explicit hide of the note itself, whereas isVisible below also needs
    // every ancestor to be shown.
    EXPECT_TRUE(view().desktopNote().isHidden());
    const QString noRaise = QStringLiteral("GNOME lets no program bring another's window forward.");
    view().setWindowRaiseLimit(noRaise);
    EXPECT_TRUE(view().desktopNote().isVisible());
    EXPECT_EQ(view().desktopNote().text(), noRaise);
}

} // namespace
} // namespace pelorin
