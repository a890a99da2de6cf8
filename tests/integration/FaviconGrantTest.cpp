#include "app/AppDelegate.h"
#include "app/ApplicationServices.h"
#include "core/browsers/FaviconService.h"
#include "support/BridgedChromium.h"
#include "support/ChromiumDatabaseWriter.h"
#include "support/PanelFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedFolderChooser.h"
#include "ui/SearchPanelController.h"
#include "ui/TabIcons.h"
#include "ui/settings/PermissionsView.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// The whole application object, as main runs it, over a real Chromium with our extension: the
// favicons a user grants access to in the settings reach the panel's rows without a restart.
class FaviconGrantTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::HeadlessChromium::isAvailable())
            GTEST_SKIP() << "Debian's chromium is not installed";
    }

    // The Chromium tab on the site, once the panel lists it.
    std::optional<Tab> listedTab(SearchPanelController &controller)
    {
        for (const Tab &tab : controller.viewModel().tabs()) {
            if (tab.url.startsWith(site))
                return tab;
        }
        return std::nullopt;
    }

    bool showsFavicon(SearchPanelController &controller, const Tab &tab)
    {
        return controller.tabIcons().icon(tab, 1.0, Qt::gray).isFavicon;
    }

    const QString site = QStringLiteral("https://alpha.test/");
    test::TemporaryHome home;
    test::BridgedChromium browser{QStringLiteral(PELORIN_BRIDGE),
                                  QStringLiteral(PELORIN_EXTENSION)};
    test::ScriptedFolderChooser chooser;
};

QPushButton *buttonIn(QWidget *row, const QString &text)
{
    if (!row)
        return nullptr;
    for (QPushButton *button : row->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

TEST_F(FaviconGrantTest, AGrantedFolderShowsItsFaviconsInTheOpenPanel)
{
    // The browser's data lives outside the folder Pelorin reads by itself: only a grant reaches
    // it. Its favicon database is the one real Chromium keeps, written with Chromium's layout.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir().mkpath(elsewhere.filePath(QStringLiteral("Default"))));
    {
        test::ChromiumDatabaseWriter favicons(
            elsewhere.filePath(QStringLiteral("Default/Favicons")),
            test::ChromiumDatabaseWriter::Layout::favicons);
        favicons.addFavicon(site, test::PanelFixture::faviconBytes(QStringLiteral("alpha.test")),
                            16);
    }
    ASSERT_TRUE(browser.start({}, true, site)) << browser.chromium().errorString().toStdString();
    ASSERT_TRUE(browser.waitForBridge());
    // Chromium made its folder in the home's configuration (crash reports): the application gets
    // a configuration folder of its own, where the browser's folder is missing.
    QTemporaryDir configuration;
    test::ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));

    QTemporaryDir instanceFolder;
    ApplicationServices services({&chooser, instanceFolder.path()});
    AppDelegate app(services);
    ASSERT_FALSE(app.enforceSingleInstance(SingleInstance::Command::show));
    app.applicationDidFinishLaunching(SingleInstance::Command::show);
    SearchPanelController &panel = app.panelController();

    std::optional<Tab> tab;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tab = listedTab(panel)).has_value(); }, 30'000));
    // Asked for and answered "none", and that answer is kept: without access there is nothing
    // to read.
    FaviconService &favicons = services.platform().faviconService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return favicons.favicon(*tab).isFinished(); }, 15'000));
    EXPECT_FALSE(favicons.favicon(*tab).result());
    EXPECT_FALSE(showsFavicon(panel, *tab));

    // Settings → Permissions → the Chromium row's "Choose Folder…", answered with the folder.
    chooser.answer = elsewhere.path();
    app.openSettings(SettingsView::permissionsTab);
    ASSERT_NE(app.settingsWindow(), nullptr);
    QPushButton *choose = buttonIn(app.settingsWindow()->findChild<QWidget *>("data.chromium"),
                                   QStringLiteral("Choose Folder\u2026"));
    ASSERT_NE(choose, nullptr);
    choose->click();
    ASSERT_EQ(chooser.requests.size(), 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return showsFavicon(panel, *tab); }, 15'000));

    // Revoking takes the favicon away again.
    QPushButton *revoke = buttonIn(app.settingsWindow()->findChild<QWidget *>("data.chromium"),
                                   QStringLiteral("Revoke"));
    ASSERT_NE(revoke, nullptr);
    revoke->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !showsFavicon(panel, *tab); }, 15'000));
}

} // namespace
} // namespace pelorin
