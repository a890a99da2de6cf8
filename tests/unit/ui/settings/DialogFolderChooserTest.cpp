/*
 * Checks where the folder dialog starts, first through startFolder() alone and then through a real
 * QFileDialog that BrowserDataAccess opens. Folders are made under the home of a DataTestHost, so
 * what exists is decided by each test. The second test answers the modal dialog from a timer,
 * because the call that opens it does not return until it closes.
 */
#include "ui/settings/DialogFolderChooser.h"

#include "core/permissions/BrowserDataAccess.h"
#include "platform/linux/desktop/BookmarkService.h"
#include "support/DataTestHost.h"
#include "support/MemoryUserDefaults.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

class DialogFolderChooserTest : public ::testing::Test {
protected:
    // Creates the folder with its missing parents under the test's home and returns its full path.
    QString make(const QString &relative)
    {
        const QString path = host.path(relative);
        QDir().mkpath(path);
        return path;
    }

    test::DataTestHost host;
};

TEST_F(DialogFolderChooserTest, StartsInTheNearestFolderThatExists)
{
    make(QStringLiteral(".config/BraveSoftware"));
    // It exists but is no folder, so the search for a start has to go on past it, up to home.
    test::writeFile(host.path(QStringLiteral("plain-file")), "x");
    // From .config/a/b/c/ the folders c, b and a are missing, which leaves .config. A search that
    // climbs all the way to the root gives home instead; the root is the start only when it was
    // asked for itself.
    const struct {
        QString requested;
        QString start;
    } table[] = {
        {host.path(QStringLiteral(".config")), host.path(QStringLiteral(".config"))},
        // A browser never started: the folder that would hold its data.
        {host.path(QStringLiteral(".config/google-chrome")), host.path(QStringLiteral(".config"))},
        {host.path(QStringLiteral(".config/BraveSoftware/Brave-Browser")),
         host.path(QStringLiteral(".config/BraveSoftware"))},
        {host.path(QStringLiteral(".config/a/b/c/")), host.path(QStringLiteral(".config"))},
        {host.path(QStringLiteral("plain-file/inside")), host.home.path()},
        // Nothing of it exists, or it says nothing about where: home.
        {QStringLiteral("/no-such-root-folder/pelorin"), host.home.path()},
        {QStringLiteral("relative/folder"), host.home.path()},
        {QString(), host.home.path()},
        {QStringLiteral("/"), QStringLiteral("/")},
    };
    for (const auto &entry : table)
        EXPECT_EQ(DialogFolderChooser::startFolder(entry.requested), entry.start)
            << entry.requested.toStdString();
}

TEST_F(DialogFolderChooserTest, TheDialogForABrowserNeverStartedOpensInTheConfigFolder)
{
    make(QStringLiteral(".config"));
    test::MemoryUserDefaults defaults;
    BookmarkService bookmarks;
    DialogFolderChooser chooser;
    BrowserDataAccess access(host.files, defaults, bookmarks, chooser);

    QString shownFolder;
    // The dialog runs modally: looked at, then cancelled, from the event loop it runs.
    QTimer::singleShot(0, [&] {
        // The timer may fire before the dialog is up, so it waits for it.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownFolder = dialog->directory().absolutePath();
        // Ends the dialog's event loop, which lets requestAccess() return.
        dialog->reject();
    });
    // Neither ~/.config/BraveSoftware/Brave-Browser nor the folder above it exists.
    access.requestAccess(BrowserKind::brave);
    EXPECT_EQ(shownFolder.toStdString(), host.home.configHome().toStdString());
    // A cancelled dialog must leave no grant behind.
    EXPECT_FALSE(access.grantedBrowsers().contains(BrowserKind::brave));
}

} // namespace
} // namespace pelorin
