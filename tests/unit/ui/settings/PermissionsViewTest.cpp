/*
 * Checks the permissions page by finding its rows by object name: "data." plus a browser for its
 * data folder, "connection." plus a browser for the extension's connection. The data rows follow
 * from BrowserDataAccess over a test home, in-memory settings and a scripted folder chooser, and
 * are there once the page opens. The connection rows follow from a fake and appear only after a
 * survey, whose end connectionsDrawn reports. A test therefore prepares folders, grants and
 * connections, opens the view, surveys if it needs to, and compares each row's text, buttons and
 * checkmark.
 */
#include "ui/settings/PermissionsView.h"

#include "core/permissions/BrowserDataAccess.h"
#include "platform/linux/desktop/BookmarkService.h"
#include "support/DataTestHost.h"
#include "support/FakeBrowserConnections.h"
#include "support/MemoryUserDefaults.h"
#include "support/ScriptedFolderChooser.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

class PermissionsViewTest : public ::testing::Test {
protected:
    // Nothing is built before a test calls this, so folders, stored grants and running browsers
    // can be set up first and are seen by the first drawing.
    PermissionsView &openView()
    {
        access = std::make_unique<BrowserDataAccess>(host.files, defaults, bookmarks, chooser);
        // Counts how often the page reports a change of access.
        view = std::make_unique<PermissionsView>(*access, connections, host.workspace,
                                                 [this] { ++accessChanges; });
        return *view;
    }

    QString makeFolder(const QString &relative)
    {
        const QString path = host.path(relative);
        QDir().mkpath(path);
        return path;
    }

    // The row as drawn now: rows replaced by a redraw are gone once deferred deletions ran.
    QWidget *row(const QString &name) const
    {
        // Sent for all receivers. An old row still waiting for its deletion has the same object
        // name and could be found in place of the new one. Pointers into a row are for the same
        // reason looked up again after each redraw.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view->findChild<QWidget *>(name);
    }
    QString status(const QString &name) const
    {
        // A missing row and an empty status both give an empty string. A row that is found must
        // have a label named "status".
        QWidget *found = row(name);
        return found ? found->findChild<QLabel *>(QStringLiteral("status"))->text() : QString();
    }
    QPushButton *button(const QString &rowName, const QString &text) const
    {
        QWidget *found = row(rowName);
        if (!found)
            return nullptr;
        for (QPushButton *candidate : found->findChildren<QPushButton *>()) {
            // The text must match in full, with the ellipsis character where there is one;
            // otherwise the result is null.
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }
    bool showsCheckmark(const QString &rowName) const
    {
        QWidget *found = row(rowName);
        // A missing row counts as one without a checkmark.
        return found && found->findChild<QLabel *>(QStringLiteral("checkmark")) != nullptr;
    }
    QStringList buttonTexts(const QString &rowName) const
    {
        // Empty for a row without buttons and for a missing row alike; expectRows() tells the two
        // apart by the status text.
        QStringList texts;
        if (QWidget *found = row(rowName)) {
            for (QPushButton *candidate : found->findChildren<QPushButton *>())
                texts << candidate->text();
        }
        return texts;
    }
    // What one row shows: its status text, its buttons, and whether it shows the checkmark.
    struct ExpectedRow {
        QString row;
        QString status;
        // The complete list in order, so an additional button fails the comparison too.
        QStringList buttons;
        bool checkmark;
    };
    void expectRows(const QList<ExpectedRow> &table) const
    {
        for (const ExpectedRow &expected : table) {
            SCOPED_TRACE(expected.row.toStdString());
            EXPECT_EQ(status(expected.row), expected.status);
            EXPECT_EQ(buttonTexts(expected.row), expected.buttons);
            EXPECT_EQ(showsCheckmark(expected.row), expected.checkmark);
        }
    }
    void survey()
    {
        // Created before the survey starts. wait() accepts only a signal that arrives while it
        // waits, so the page has to draw from the event loop, after surveyConnections() has
        // returned.
        QSignalSpy drawn(view.get(), &PermissionsView::connectionsDrawn);
        view->surveyConnections();
        ASSERT_TRUE(drawn.wait(2'000));
    }

    test::DataTestHost host;
    test::MemoryUserDefaults defaults;
    BookmarkService bookmarks;
    test::ScriptedFolderChooser chooser;
    test::FakeBrowserConnections connections;
    // Declared after what they are built from, with the view last: members are destroyed in
    // reverse order, so the view goes first, then the access, then the rest.
    std::unique_ptr<BrowserDataAccess> access;
    std::unique_ptr<PermissionsView> view;
    int accessChanges = 0;
};

TEST_F(PermissionsViewTest, OneDataRowPerBrowserWithALinuxBuildInCatalogueOrder)
{
    openView();
    QStringList rows;
    for (BrowserKind browser : PermissionsView::supportedBrowsers())
        rows << browser.rawValue();
    // The whole list is compared, so a browser added, dropped or moved in supportedBrowsers() has
    // to be changed here too.
    EXPECT_EQ(rows,
              (QStringList{"chrome", "chromium", "brave", "edge", "vivaldi", "opera", "firefox"}));
    // Neither Safari nor Arc is made for Linux.
    EXPECT_EQ(row(QStringLiteral("data.safari")), nullptr);
    EXPECT_EQ(row(QStringLiteral("data.arc")), nullptr);
    for (const QString &raw : rows)
        EXPECT_NE(row(QStringLiteral("data.") + raw), nullptr) << raw.toStdString();
}

// The page in a window of the settings window's size, shown, with every browser surveyed.
class PermissionsPageInWindow : public PermissionsViewTest {
protected:
    void openInWindow()
    {
        // One connection row for each browser makes the page higher than the 300 pixels of the
        // window, so there is something to scroll.
        for (BrowserKind browser : PermissionsView::supportedBrowsers())
            connections.connections.push_back(
                {browser, BrowserConnection::Host::missing, true, 0, 0});
        window.resize(500, 300);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        openView();
        view->setParent(&window);
        layout->addWidget(view.get());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        survey();
        // Lets the layout take in the rows just drawn before positions are measured.
        QApplication::processEvents();
    }

    QScrollArea &scrollArea() const { return *view->findChild<QScrollArea *>(); }

    void scrollToTheEnd() const
    {
        QScrollBar &bar = *scrollArea().verticalScrollBar();
        // On a page that fits, the section would be in view from the start and the scrolling tests
        // would prove nothing.
        ASSERT_GT(bar.maximum(), 0) << "the page fits without scrolling";
        bar.setValue(bar.maximum());
    }

    // Where the connection section's top is, in the visible part of the page.
    int connectionSectionTop() const
    {
        const QWidget *section = view->findChild<QWidget *>(QStringLiteral("connectionSection"));
        // In the viewport's coordinates: 0 is its top edge and a negative value is scrolled off
        // above. A section 250 pixels down the page, scrolled by 400, is at -150.
        return section->mapTo(scrollArea().viewport(), QPoint()).y();
    }

    void expectConnectionSectionInView() const
    {
        // In view means near the top: in a viewport 300 pixels high the section must start between
        // 0 and 74.
        EXPECT_GE(connectionSectionTop(), 0);
        EXPECT_LT(connectionSectionTop(), scrollArea().viewport()->height() / 4);
    }

    // The window is a member of this class and is destroyed before the base class's members. As
    // the view's parent it would delete the view, and the base's unique_ptr would then delete it a
    // second time.
    ~PermissionsPageInWindow() override
    {
        // The view goes before the window that holds it.
        if (view)
            view->setParent(nullptr);
    }

    QWidget window;
};

TEST_F(PermissionsPageInWindow, TheConnectionSectionComesIntoViewWhenAsked)
{
    openInWindow();
    // Starting from the end puts the section above the visible part, so coming into view takes a
    // real scroll.
    scrollToTheEnd();
    EXPECT_LT(connectionSectionTop(), 0);
    view->showConnectionSection();
    expectConnectionSectionInView();
}

TEST_F(PermissionsPageInWindow, AskedWhileHiddenItComesIntoViewWhenShown)
{
    openInWindow();
    scrollToTheEnd();
    // Another tab of the settings is showing.
    view->hide();
    // The request is kept for later: the position stays as it was until the view is shown again.
    view->showConnectionSection();
    EXPECT_LT(connectionSectionTop(), 0);
    view->show();
    expectConnectionSectionInView();
    // Once: the user scrolls on from there.
    scrollToTheEnd();
    // A second hiding and showing must not scroll again, as the first showing used the request up.
    view->hide();
    view->show();
    EXPECT_LT(connectionSectionTop(), 0);
}

TEST_F(PermissionsViewTest, EachAccessKindHasItsTextAndAction)
{
    // Each browser stands for one case: chrome runs without a readable folder, brave does neither,
    // chromium has its folder in the default place, and edge has both such a folder and a grant.
    host.workspace.launch(QStringLiteral("com.google.Chrome"));
    makeFolder(QStringLiteral(".config/chromium"));
    // A stored grant counts as granted even where the folder is also directly readable.
    makeFolder(QStringLiteral(".config/microsoft-edge"));
    // The grant is a bookmark stored under the browser's key, as an earlier session would have
    // left it. It has to be there before the view opens.
    defaults.setData(BrowserDataAccess::defaultsKey(BrowserKind::edge),
                     *bookmarks.createBookmark(makeFolder(QStringLiteral("edge-grant"))).data);
    openView();

    // The directly readable folder has no button, since there is no grant to revoke.
    const QList<ExpectedRow> table{
        {"data.chrome",
         "Click to grant read access to its data folder.",
         {"Choose Folder…"},
         false},
        {"data.brave",
         "Not currently running. You can grant access anyway.",
         {"Choose Folder…"},
         false},
        {"data.chromium", "Favicons enabled — folder is directly readable.", {}, true},
        {"data.edge", "Favicons enabled — folder access granted.", {"Revoke"}, true},
    };
    expectRows(table);
}

TEST_F(PermissionsViewTest, GrantingAndRevokingRedrawTheRowAndReportTheChange)
{
    // Outside the browser's default place, so the row can become granted only through the chooser
    // and not by being directly readable.
    const QString folder = makeFolder(QStringLiteral("chrome-data"));
    openView();

    // Cancelling changes nothing, but the change is still reported.
    button(QStringLiteral("data.brave"), QStringLiteral("Choose Folder…"))->click();
    EXPECT_EQ(chooser.requests.size(), 1);
    EXPECT_EQ(accessChanges, 1);
    EXPECT_EQ(buttonTexts(QStringLiteral("data.brave")), QStringList{"Choose Folder…"});

    chooser.answer = folder;
    // The buttons are looked up anew for each click, because a click redraws the row.
    button(QStringLiteral("data.chrome"), QStringLiteral("Choose Folder…"))->click();
    EXPECT_EQ(accessChanges, 2);
    EXPECT_EQ(status(QStringLiteral("data.chrome")),
              QStringLiteral("Favicons enabled — folder access granted."));
    ASSERT_NE(button(QStringLiteral("data.chrome"), QStringLiteral("Revoke")), nullptr);

    button(QStringLiteral("data.chrome"), QStringLiteral("Revoke"))->click();
    EXPECT_EQ(accessChanges, 3);
    // Back to the text from before the grant: chrome was never launched in this test and its
    // default folder does not exist.
    EXPECT_EQ(status(QStringLiteral("data.chrome")),
              QStringLiteral("Not currently running. You can grant access anyway."));
    EXPECT_EQ(buttonTexts(QStringLiteral("data.chrome")), QStringList{"Choose Folder…"});
    // Revoking also removes the stored grant, which would otherwise count again at the next start.
    EXPECT_FALSE(defaults.values.contains(BrowserDataAccess::defaultsKey(BrowserKind::chrome)));
}

TEST_F(PermissionsViewTest, RowsShowTheBrowsersIconOrTheGlobe)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString iconPath = host.path(QStringLiteral("brave.png"));
    ASSERT_TRUE(image.save(iconPath));
    // Only brave is installed in this workspace; vivaldi is not, so its row has no icon to show
    // and falls back to the globe.
    host.workspace.install(QStringLiteral("com.brave.Browser"),
                           host.path(QStringLiteral("brave-browser.desktop")),
                           ApplicationIcon{iconPath, {}});
    openView();
    EXPECT_NE(row(QStringLiteral("data.brave"))->findChild<QLabel *>("applicationIcon"), nullptr);
    EXPECT_NE(row(QStringLiteral("data.vivaldi"))->findChild<QLabel *>("globe"), nullptr);
}

TEST_F(PermissionsViewTest, ConnectionRowsOfferTheNextMissingStep)
{
    using Host = BrowserConnection::Host;
    // After the host come whether the browser runs, how many profiles are connected and how many
    // do not answer. With the host ours and the browser running, 0 and 0 ask for the extension, 0
    // and 1 for a reload, and 2 and 0 read "tabs of 2 profiles". A host that is missing or
    // elsewhere asks for registration before any of that.
    connections.connections = {
        {BrowserKind::chrome, Host::missing, true, 0, 0},
        {BrowserKind::chromium, Host::elsewhere, false, 0, 0},
        {BrowserKind::brave, Host::ours, true, 0, 0},
        {BrowserKind::edge, Host::ours, true, 0, 1},
        {BrowserKind::vivaldi, Host::ours, false, 0, 0},
        {BrowserKind::opera, Host::ours, true, 2, 0},
        {BrowserKind::firefox, Host::ours, true, 0, 0},
    };
    openView();
    // No survey has run, so the row does not exist and its status reads as empty.
    EXPECT_EQ(status(QStringLiteral("connection.chrome")), QString());
    survey();

    const QList<ExpectedRow> table{
        {"connection.chrome",
         "Not set up yet: register Pelorin with this browser.",
         {"Register"},
         false},
        {"connection.chromium",
         "Set up for another copy of Pelorin. Register this one.",
         {"Register"},
         false},
        {"connection.brave",
         "Registered. Now load Pelorin’s extension from the folder below (Developer mode → "
         "Load unpacked).",
         {"Open Extensions…"},
         false},
        {"connection.edge",
         "The extension does not answer — reload it on the extensions page.",
         {"Open Extensions…"},
         false},
        {"connection.vivaldi",
         "Registered. Its tabs are listed while it runs with the extension loaded.",
         {"Open Extensions…"},
         false},
        {"connection.opera", "Connected — tabs of 2 profiles are listed.", {}, true},
        {"connection.firefox",
         "Registered. Now add pelorin-firefox.xpi, beside the folder below, in about:addons "
         "(Install Add-on From File; Firefox ESR, Developer Edition or Nightly).",
         {"Open Extensions…"},
         false},
    };
    expectRows(table);
    // Rows are drawn for the browsers the survey returned, and arc is not among them.
    EXPECT_EQ(row(QStringLiteral("connection.arc")), nullptr);

    button(QStringLiteral("connection.brave"), QStringLiteral("Open Extensions…"))->click();
    EXPECT_EQ(connections.opened, QList<BrowserKind>{BrowserKind::brave});
}

// Where the extension arrives by itself at the browser's start, what is left is a restart.
TEST_F(PermissionsViewTest, AnExtensionThatArrivesAtStartAsksForARestart)
{
    using Host = BrowserConnection::Host;
    constexpr auto atStart = BrowserConnection::Delivery::atStart;
    // The order of the cases matters: a connected profile wins over the way of delivery, and so
    // does a missing host. Only then does atStart count, asking for a restart while the browser
    // runs and for nothing while it does not. With the last flag set, brave is offered
    // registration again although its host is ours.
    connections.connections = {
        {BrowserKind::chrome, Host::ours, true, 1, 0, atStart},
        {BrowserKind::chromium, Host::ours, true, 0, 0, atStart},
        {BrowserKind::edge, Host::missing, true, 0, 0, atStart},
        {BrowserKind::brave, Host::ours, true, 0, 0, BrowserConnection::Delivery::byHand, true},
        {BrowserKind::firefox, Host::ours, false, 0, 0, atStart},
    };
    openView();
    survey();
    const QList<ExpectedRow> table{
        {"connection.chrome", "Connected — tabs of 1 profile are listed.", {}, true},
        {"connection.chromium",
         "Restart Chromium to finish: it adds Pelorin’s extension as it starts.",
         {"Open Extensions…"},
         false},
        {"connection.edge",
         "Not set up yet: register Pelorin with this browser.",
         {"Register"},
         false},
        // Registered for every user by the package, which brings Brave no extension.
        {"connection.brave",
         "Registered, but the extension is not set up: register again and Brave adds it at its "
         "next start.",
         {"Register"},
         false},
        {"connection.firefox",
         "Ready — Firefox adds Pelorin’s extension when it starts.",
         {"Open Extensions…"},
         false},
    };
    expectRows(table);
}

TEST_F(PermissionsViewTest, RegisteringSurveysAgainAndShowsWhyItFailed)
{
    connections.connections = {{BrowserKind::chromium, BrowserConnection::Host::missing}};
    openView();
    survey();

    // Makes the fake refuse the registration; the page must show this reason in the row.
    connections.registerProblem = QStringLiteral("/opt/pelorin/pelorin-bridge is missing");
    // Created after the first survey, so it sees only the drawings that follow the clicks.
    QSignalSpy drawn(view.get(), &PermissionsView::connectionsDrawn);
    button(QStringLiteral("connection.chromium"), QStringLiteral("Register"))->click();
    // The test does not ask for a survey here: the click has to lead to one by itself.
    ASSERT_TRUE(drawn.wait(2'000));
    EXPECT_EQ(connections.registered, QList<BrowserKind>{BrowserKind::chromium});
    EXPECT_EQ(status(QStringLiteral("connection.chromium")),
              QStringLiteral("Could not register: /opt/pelorin/pelorin-bridge is missing"));

    // The fake now accepts the registration and its next survey returns a host that is ours.
    connections.registerProblem.reset();
    connections.connections = {{BrowserKind::chromium, BrowserConnection::Host::ours, true}};
    button(QStringLiteral("connection.chromium"), QStringLiteral("Register"))->click();
    ASSERT_TRUE(drawn.wait(2'000));
    // One survey from the test and one after each click, the failed registration included.
    EXPECT_EQ(connections.surveys, 3);
    EXPECT_EQ(buttonTexts(QStringLiteral("connection.chromium")), QStringList{"Open Extensions…"});
}

TEST_F(PermissionsViewTest, NoBrowserFoundIsSaidAndTheExtensionFolderCanBeCopied)
{
    // The fake has no connections, so the survey comes back empty.
    openView();
    survey();
    bool said = false;
    // The label is recognised by how its text begins, so the rest of the sentence may change.
    for (QLabel *label : view->findChildren<QLabel *>())
        said = said || label->text().startsWith(u"No browser of the Chromium family was found");
    EXPECT_TRUE(said);

    // The path comes from the connections object, here the fake's own.
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("extensionFolder"))->text(),
              QStringLiteral("/opt/pelorin/extension"));
    for (QPushButton *candidate : view->findChildren<QPushButton *>()) {
        if (candidate->text() == u"Copy Path")
            candidate->click();
    }
    // Goes through the application's clipboard, so whatever it held before is replaced.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/opt/pelorin/extension"));
}

} // namespace
} // namespace pelorin
