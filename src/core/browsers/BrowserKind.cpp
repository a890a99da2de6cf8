#include "core/browsers/BrowserKind.h"

#include <QDir>

namespace pelorin {

namespace {

struct CatalogueEntry {
    QString rawValue;
    QString displayName;
    QString bundleID;
    std::optional<QString> linuxDataPath;
    QStringList linuxExecutables;
    QStringList desktopFiles;
    std::optional<QString> linuxHomeDataPath = std::nullopt;
};

const std::array<CatalogueEntry, BrowserKind::count> &catalogue()
{
    static const std::array<CatalogueEntry, BrowserKind::count> entries{{
        {"safari", "Safari", "com.apple.Safari", std::nullopt, {}, {}},
        {"chrome",
         "Google Chrome",
         "com.google.Chrome",
         "google-chrome",
         {"/opt/google/chrome/chrome"},
         {"google-chrome.desktop"}},
        {"chromium",
         "Chromium",
         "org.chromium.Chromium",
         "chromium",
         {"/usr/lib/chromium/chromium", "chromium-browser"},
         {"chromium.desktop"}},
        {"arc", "Arc", "company.thebrowser.Browser", "Arc/User Data", {}, {}},
        {"brave",
         "Brave",
         "com.brave.Browser",
         "BraveSoftware/Brave-Browser",
         {"/opt/brave.com/brave/brave"},
         {"brave-browser.desktop"}},
        {"edge",
         "Microsoft Edge",
         "com.microsoft.edgemac",
         "microsoft-edge",
         {"/opt/microsoft/msedge/msedge"},
         {"microsoft-edge.desktop"}},
        {"vivaldi",
         "Vivaldi",
         "com.vivaldi.Vivaldi",
         "vivaldi",
         {"/opt/vivaldi/vivaldi-bin"},
         {"vivaldi-stable.desktop"}},
        {"opera",
         "Opera",
         "com.operasoftware.Opera",
         "opera",
         {"/usr/lib/x86_64-linux-gnu/opera/opera"},
         {"opera.desktop"}},
        // Firefox keeps its profiles in ~/.mozilla/firefox while that folder exists; newer releases
        // (the XDG base-directory change after 143) create them in $XDG_CONFIG_HOME/mozilla/firefox
        // when it does not, so both roots are searched, the old one first as Firefox does.
        {"firefox",
         "Firefox",
         "org.mozilla.firefox",
         "mozilla/firefox",
         {"firefox", "firefox-esr", "/usr/lib/firefox/firefox", "/usr/lib/firefox-esr/firefox-esr",
          "/opt/firefox/firefox"},
         {"firefox.desktop", "firefox-esr.desktop", "org.mozilla.firefox.desktop"},
         ".mozilla/firefox"},
    }};
    return entries;
}

const CatalogueEntry &entryFor(BrowserKind kind)
{
    return catalogue()[static_cast<std::size_t>(static_cast<BrowserKind::Case>(kind))];
}

} // namespace

const std::array<BrowserKind, BrowserKind::count> &BrowserKind::allCases()
{
    static constexpr std::array<BrowserKind, count> cases{safari, chrome,  chromium, arc,    brave,
                                                          edge,   vivaldi, opera,    firefox};
    return cases;
}

std::optional<BrowserKind> BrowserKind::fromRawValue(QStringView rawValue)
{
    for (BrowserKind kind : allCases()) {
        if (kind.rawValue() == rawValue)
            return kind;
    }
    return std::nullopt;
}

std::optional<BrowserKind> BrowserKind::fromBundleID(QStringView bundleID)
{
    for (BrowserKind kind : allCases()) {
        if (kind.bundleID() == bundleID)
            return kind;
    }
    return std::nullopt;
}

const QString &BrowserKind::rawValue() const
{
    return entryFor(*this).rawValue;
}
const QString &BrowserKind::displayName() const
{
    return entryFor(*this).displayName;
}
const QString &BrowserKind::bundleID() const
{
    return entryFor(*this).bundleID;
}
std::optional<QString> BrowserKind::linuxDataPath() const
{
    return entryFor(*this).linuxDataPath;
}
const QStringList &BrowserKind::linuxExecutables() const
{
    return entryFor(*this).linuxExecutables;
}
const QString &BrowserKind::desktopFile() const
{
    static const QString none;
    const QStringList &files = desktopFiles();
    return files.isEmpty() ? none : files.first();
}
const QStringList &BrowserKind::desktopFiles() const
{
    return entryFor(*this).desktopFiles;
}
std::optional<QString> BrowserKind::linuxHomeDataPath() const
{
    return entryFor(*this).linuxHomeDataPath;
}

std::optional<QString> BrowserKind::dataDirectory(const QString &configDirectory) const
{
    const std::optional<QString> relative = linuxDataPath();
    if (!relative)
        return std::nullopt;
    return QDir(configDirectory).filePath(*relative);
}

QStringList BrowserKind::dataDirectories(const QString &homeDirectory,
                                         const QString &configDirectory) const
{
    QStringList directories;
    if (const std::optional<QString> legacy = linuxHomeDataPath())
        directories << QDir(homeDirectory).filePath(*legacy);
    if (const std::optional<QString> current = dataDirectory(configDirectory))
        directories << *current;
    return directories;
}

} // namespace pelorin
