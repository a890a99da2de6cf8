#pragma once

#include "core/browsers/BrowserKind.h"
#include "core/host/BrowserConnections.h"
#include "core/host/Workspace.h"
#include "platform/linux/bridge/ExtensionRoutes.h"
#include "platform/linux/bridge/NativeHostManifest.h"
#include "platform/linux/desktop/Installation.h"

#include <QDir>
#include <QString>
#include <optional>
#include <vector>

namespace pelorin {

// Connecting the browsers to one copy of Pelorin: registering that copy's native host with each
// browser and, for the Chromium family, naming the copy's packed extension in the browser's
// "External Extensions" folder (unless a place for every user already brings the extension);
// removing both; and telling per browser what is still missing. The command line and the
// settings show the same answers.
class BridgeSetup {
public:
    struct Target {
        BrowserKind browser;
        QString userDataDir;
    };

    explicit BridgeSetup(Installation installation);

    const Installation &installation() const { return installation_; }

    // Every browser our bridge reaches that is installed (it has a desktop entry, or a profile
    // root of it exists), with its default folder for registrations (userDataDirectory()).
    static std::vector<Target> installedBrowsers(const Workspace &workspace,
                                                 const QString &configDirectory,
                                                 const QString &homeDirectory = QDir::homePath());
    // Where the user's registration for `browser` lives by default: the Chromium user-data folder
    // below `configDirectory`; for Firefox ~/.mozilla, whose native-messaging-hosts folder it
    // reads whichever profile root it uses. Nothing for a browser our bridge does not reach.
    static std::optional<QString> userDataDirectory(BrowserKind browser,
                                                    const QString &configDirectory,
                                                    const QString &homeDirectory);

    // Why this copy's host cannot be registered (it is not there); nothing when it can.
    std::optional<QString> missingHost() const;
    // Registers this copy's host with the browser, replacing a registration that names another
    // copy's or a missing host, and writes the browser's entry for our packed extension where
    // the browser reads one and nothing for every user brings the extension. The reason when
    // it cannot.
    std::optional<QString> install(const Target &target) const;
    struct Removal {
        NativeHostManifest::Removal manifest = NativeHostManifest::Removal::absent;
        ExtensionRoutes::Removal entry = ExtensionRoutes::Removal::absent;
    };
    // Removes this copy's registration and entry; anything else of those names stays.
    Removal uninstall(const Target &target) const;

    struct Status {
        NativeHostManifest::Located manifest;
        // How our extension reaches the browser at its start, if it does.
        ExtensionRoutes::Located extension;
        bool running = false;
        // Profiles whose bridge answers, and bridges that are there but do not answer a ping.
        qsizetype connections = 0;
        qsizetype notAnswering = 0;
        // install() would name this copy's packed extension for the browser.
        bool installDelivers = false;

        bool registered() const { return manifest.state == NativeHostManifest::State::ours; }
        // The same state as the settings show it, with what is left to do.
        BrowserConnection connection(BrowserKind browser) const;
    };
    // Asks the bridges of a running browser; waits at most a few seconds.
    Status status(const Target &target, const std::vector<RunningApplication> &running) const;

private:
    Installation installation_;
};

} // namespace pelorin
