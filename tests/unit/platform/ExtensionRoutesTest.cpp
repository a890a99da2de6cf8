#include "platform/linux/bridge/ExtensionRoutes.h"

#include "platform/linux/bridge/NativeHostManifest.h"
#include "support/DataTestHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Route = ExtensionRoutes::Route;
using Kind = ExtensionRoutes::Kind;

const QString ourID = QString::fromLatin1(NativeHostManifest::extensionID);

// A machine in a temporary folder: the places every user's browser reads (empty until a case
// fills them), a user data folder, and a copy of Pelorin whose packed extension is there.
class ExtensionRoutesTest : public ::testing::Test {
protected:
    void SetUp() override { test::writeFile(packed, "Cr24"); }

    QString at(const QString &relative) const { return host.path(relative); }
    std::vector<ExtensionRoutes::SystemPlace> places() const
    {
        return {{Kind::unpacked, at(QStringLiteral("usr/share/chromium/extensions/pelorin"))},
                {Kind::external, at(QStringLiteral("usr/share/google-chrome/extensions"))},
                {Kind::addon, at(QStringLiteral("usr/share/mozilla/extensions/app"))}};
    }
    // An unpacked extension whose manifest pins `key`, and a link to it where Chromium looks.
    void linkUnpacked(const QByteArray &key)
    {
        const QString folder = at(QStringLiteral("usr/share/pelorin/extension"));
        test::writeFile(folder + QStringLiteral("/manifest.json"),
                        QJsonDocument(QJsonObject{{"key", QString::fromLatin1(key)}}).toJson());
        QDir().mkpath(at(QStringLiteral("usr/share/chromium/extensions")));
        ASSERT_TRUE(
            QFile::link(folder, at(QStringLiteral("usr/share/chromium/extensions/pelorin"))));
    }
    ExtensionRoutes::Located locate(BrowserKind browser = BrowserKind::chromium) const
    {
        return ExtensionRoutes::locate(browser, userDataDir, places());
    }
    QByteArray entry() const
    {
        QFile file(ExtensionRoutes::userEntryPath(userDataDir));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test::DataTestHost host;
    QString userDataDir = host.path(QStringLiteral(".config/chromium"));
    QString packed = host.path(QStringLiteral("pelorin/share/pelorin/pelorin.crx"));
};

// The manifest's pinned key gives our id; keys from the project's own manifest and a wrong one.
TEST_F(ExtensionRoutesTest, OnlyAnUnpackedFolderPinningOurKeyCounts)
{
    QFile manifest(QStringLiteral(PELORIN_EXTENSION_MANIFEST));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const QByteArray ourKey =
        QJsonDocument::fromJson(manifest.readAll())["key"].toString().toLatin1();
    EXPECT_EQ(ExtensionRoutes::extensionIDOfKey(ourKey), ourID);
    EXPECT_EQ(ExtensionRoutes::extensionIDOfKey(""), QString());

    linkUnpacked("AAAA");
    EXPECT_EQ(locate().route, Route::byHand) << "another extension's folder";
    QFile::remove(at(QStringLiteral("usr/share/chromium/extensions/pelorin")));
    linkUnpacked(ourKey);
    EXPECT_EQ(locate().route, Route::systemUnpacked);
    EXPECT_EQ(locate().path, at(QStringLiteral("usr/share/chromium/extensions/pelorin")));
}

// What makes an <id>.json count, for every user and per user: a packed file that is there and a
// version, or an update address.
TEST_F(ExtensionRoutesTest, AnEntryCountsWhenTheBrowserCanInstallFromIt)
{
    const QString systemEntry =
        at(QStringLiteral("usr/share/google-chrome/extensions/")) + ourID + QStringLiteral(".json");
    const struct {
        const char *name;
        QByteArray contents;
        bool counts;
    } cases[] = {
        {"our packed file", ExtensionRoutes::userEntryContents(packed), true},
        {"a packed file that is gone",
         ExtensionRoutes::userEntryContents(at(QStringLiteral("gone/pelorin.crx"))), false},
        {"no version", R"({"external_crx": ")" + packed.toUtf8() + R"("})", false},
        {"a relative path", R"({"external_crx": "pelorin.crx", "external_version": "1"})", false},
        {"an update address", R"({"external_update_url": "https://example.test/"})", true},
        {"not JSON", "external_crx", false},
    };
    for (const auto &c : cases) {
        test::writeFile(systemEntry, c.contents);
        EXPECT_EQ(ExtensionRoutes::locate(BrowserKind::chrome, userDataDir, places()).route,
                  c.counts ? Route::systemExternal : Route::byHand)
            << c.name;
        QFile::remove(systemEntry);

        test::writeFile(ExtensionRoutes::userEntryPath(userDataDir), c.contents);
        EXPECT_EQ(locate().route, c.counts ? Route::userExternal : Route::byHand) << c.name;
        QFile::remove(ExtensionRoutes::userEntryPath(userDataDir));
    }
}

// A place for every user comes before the user's entry; Firefox reads no user entries, and an
// add-on counts by its file name.
TEST_F(ExtensionRoutesTest, RoutesAreFoundInTheOrderThatAsksLeastOfTheUser)
{
    ASSERT_EQ(ExtensionRoutes::installUserEntry(userDataDir, packed), std::nullopt);
    EXPECT_EQ(locate().route, Route::userExternal);
    test::writeFile(at(QStringLiteral("usr/share/google-chrome/extensions/")) + ourID +
                        QStringLiteral(".json"),
                    ExtensionRoutes::userEntryContents(packed));
    EXPECT_EQ(locate().route, Route::systemExternal);

    EXPECT_FALSE(ExtensionRoutes::readsUserEntries(BrowserKind::firefox));
    EXPECT_FALSE(ExtensionRoutes::readsUserEntries(BrowserKind::safari));
    EXPECT_TRUE(ExtensionRoutes::readsUserEntries(BrowserKind::opera));
    const std::vector<ExtensionRoutes::SystemPlace> addons{
        {Kind::addon, at(QStringLiteral("usr/share/mozilla/extensions/app"))}};
    const auto firefox = [&] {
        return ExtensionRoutes::locate(BrowserKind::firefox, userDataDir, addons);
    };
    EXPECT_EQ(firefox().route, Route::byHand) << "a user entry means nothing to Firefox";
    test::writeFile(at(QStringLiteral("usr/share/mozilla/extensions/app/other@example.org.xpi")),
                    "PK");
    EXPECT_EQ(firefox().route, Route::byHand) << "another add-on";
    const QString addon = at(QStringLiteral("usr/share/mozilla/extensions/app/")) +
                          NativeHostManifest::firefoxExtensionID() + QStringLiteral(".xpi");
    test::writeFile(addon, "PK");
    EXPECT_EQ(firefox().route, Route::systemAddon);
    EXPECT_EQ(firefox().path, addon);
}

// The entry names this copy's packed file and the extension's version; writing it again replaces
// another copy's entry, never a file of that name that is not Pelorin's.
TEST_F(ExtensionRoutesTest, InstallingWritesOurEntryAndKeepsAnyoneElsesFile)
{
    ASSERT_EQ(ExtensionRoutes::installUserEntry(userDataDir, packed), std::nullopt);
    const QJsonObject written = QJsonDocument::fromJson(entry()).object();
    EXPECT_EQ(written.value("external_crx").toString(), packed);
    EXPECT_FALSE(written.value("external_version").toString().isEmpty());
    EXPECT_TRUE(
        ExtensionRoutes::userEntryPath(userDataDir)
            .endsWith(QStringLiteral("/External Extensions/") + ourID + QStringLiteral(".json")));

    const QString otherCopy = at(QStringLiteral("old-build/share/pelorin/pelorin.crx"));
    test::writeFile(ExtensionRoutes::userEntryPath(userDataDir),
                    ExtensionRoutes::userEntryContents(otherCopy));
    ASSERT_EQ(ExtensionRoutes::installUserEntry(userDataDir, packed), std::nullopt);
    EXPECT_EQ(QJsonDocument::fromJson(entry())["external_crx"].toString(), packed);

    const QByteArray someoneElses =
        R"({"external_update_url": "https://example.test/", "external_crx": "/x/pelorin.crx"})";
    test::writeFile(ExtensionRoutes::userEntryPath(userDataDir), someoneElses);
    const std::optional<QString> kept = ExtensionRoutes::installUserEntry(userDataDir, packed);
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->startsWith(u"kept ")) << kept->toStdString();
    EXPECT_EQ(entry(), someoneElses);

    QFile::remove(packed);
    const std::optional<QString> missing = ExtensionRoutes::installUserEntry(userDataDir, packed);
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(missing->contains(packed)) << missing->toStdString();
}

// Uninstalling removes exactly what this copy wrote, and the folder when that was all it held.
TEST_F(ExtensionRoutesTest, UninstallingRemovesOnlyThisCopysEntry)
{
    using Removal = ExtensionRoutes::Removal;
    const QString path = ExtensionRoutes::userEntryPath(userDataDir);
    const QString otherCopy = at(QStringLiteral("old-build/share/pelorin/pelorin.crx"));
    const struct {
        const char *name;
        QByteArray contents;
        Removal removal;
    } cases[] = {
        {"this copy's entry", ExtensionRoutes::userEntryContents(packed), Removal::removed},
        {"another copy's entry", ExtensionRoutes::userEntryContents(otherCopy), Removal::notOurs},
        {"one with more members",
         R"({"external_crx": ")" + packed.toUtf8() +
             R"(", "external_version": "1", "install_parameter": "x"})",
         Removal::notOurs},
        {"not JSON", "junk", Removal::notOurs},
    };
    for (const auto &c : cases) {
        test::writeFile(path, c.contents);
        EXPECT_EQ(ExtensionRoutes::uninstallUserEntry(userDataDir, packed), c.removal) << c.name;
        EXPECT_EQ(QFileInfo::exists(path), c.removal != Removal::removed) << c.name;
        EXPECT_EQ(QFileInfo::exists(QFileInfo(path).path()), c.removal != Removal::removed)
            << c.name;
        QFile::remove(path);
    }
    EXPECT_EQ(ExtensionRoutes::uninstallUserEntry(userDataDir, packed), Removal::absent);

    // A folder that holds other entries stays.
    test::writeFile(
        QFileInfo(path).path() + QStringLiteral("/aaaabbbbccccddddeeeeffffgggghhhh.json"), "{}");
    ASSERT_EQ(ExtensionRoutes::installUserEntry(userDataDir, packed), std::nullopt);
    EXPECT_EQ(ExtensionRoutes::uninstallUserEntry(userDataDir, packed), Removal::removed);
    EXPECT_TRUE(QFileInfo(QFileInfo(path).path()).isDir());
}

} // namespace
} // namespace pelorin

namespace pelorin {
namespace {

// The places for every user each browser reads, as the build lists them (the folders below /opt
// are looked at, never written by the package); Brave, Vivaldi and Opera document none.
TEST(ExtensionRoutesPlaces, EachBrowserHasTheDocumentedPlacesForEveryUser)
{
    using Kind = ExtensionRoutes::Kind;
    const auto places = [](BrowserKind browser) {
        QStringList described;
        for (const ExtensionRoutes::SystemPlace &place : ExtensionRoutes::systemPlaces(browser))
            described << QStringLiteral("%1 %2").arg(place.kind == Kind::unpacked   ? "unpacked"
                                                     : place.kind == Kind::external ? "external"
                                                                                    : "addon",
                                                     place.path);
        return described;
    };
    EXPECT_EQ(places(BrowserKind::chromium),
              QStringList{"unpacked /usr/share/chromium/extensions/pelorin"});
    EXPECT_EQ(places(BrowserKind::chrome),
              (QStringList{"external /usr/share/google-chrome/extensions",
                           "external /opt/google/chrome/extensions"}));
    EXPECT_EQ(places(BrowserKind::edge),
              (QStringList{"external /usr/share/microsoft-edge/extensions",
                           "external /opt/microsoft/msedge/extensions"}));
    EXPECT_EQ(
        places(BrowserKind::firefox),
        (QStringList{"addon /usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}",
                     "addon /usr/lib/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}"}));
    for (BrowserKind browser :
         {BrowserKind::brave, BrowserKind::vivaldi, BrowserKind::opera, BrowserKind::safari})
        EXPECT_EQ(places(browser), QStringList()) << browser.rawValue().toStdString();
}

} // namespace
} // namespace pelorin
