#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace pelorin {

// The closed catalogue of supported browsers. The declaration order is the order of allCases(),
// which fixes the order of providers and therefore of tabs in every fetch result.
class BrowserKind {
public:
    enum Case : quint8 { safari, chrome, chromium, arc, brave, edge, vivaldi, opera, firefox };
    static constexpr std::size_t count = 9;

    constexpr BrowserKind(Case value)
        : value_(value)
    {
    }
    constexpr operator Case() const { return value_; }

    static const std::array<BrowserKind, count> &allCases();
    // Exact, case-sensitive match against the raw values.
    static std::optional<BrowserKind> fromRawValue(QStringView rawValue);
    static std::optional<BrowserKind> fromBundleID(QStringView bundleID);

    const QString &rawValue() const;
    const QString &displayName() const;
    const QString &bundleID() const;

    // The profile root below the Linux configuration folder ($XDG_CONFIG_HOME or ~/.config).
    std::optional<QString> linuxDataPath() const;
    // The Chromium user-data root that holds the profile folders, below the given configuration
    // folder; existence is not checked. For Firefox, the root it gives new installations.
    std::optional<QString> dataDirectory(const QString &configDirectory) const;
    // A profile root below the home folder that older installations of the browser keep using.
    std::optional<QString> linuxHomeDataPath() const;
    // Every profile root the browser may use, the one it prefers when both exist first; existence
    // is not checked.
    QStringList dataDirectories(const QString &homeDirectory, const QString &configDirectory) const;

    // Executables that identify a running instance: absolute paths, or bare file names that
    // match an executable of that name anywhere.
    const QStringList &linuxExecutables() const;
    // The freedesktop desktop entry of an installed browser, or empty when there is no Linux build.
    const QString &desktopFile() const;
    // Every desktop entry a build of the browser installs (release, extended support …), the
    // preferred one first; empty when there is no Linux build.
    const QStringList &desktopFiles() const;

    bool isChromiumFamily() const { return value_ != safari && value_ != firefox; }
    // Reached through Pelorin's extension and native host, and scripted with the Chromium
    // family's object model.
    bool usesBridge() const { return value_ != safari; }
    bool supportsLocalFavicons() const { return linuxDataPath().has_value(); }

private:
    Case value_;
};

inline size_t qHash(BrowserKind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace pelorin

template <> struct std::hash<pelorin::BrowserKind> {
    size_t operator()(pelorin::BrowserKind kind) const noexcept
    {
        return std::hash<int>()(static_cast<int>(kind));
    }
};
