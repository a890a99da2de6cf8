#pragma once

#include "core/browsers/BrowserKind.h"

#include <QFuture>
#include <QString>
#include <optional>
#include <vector>

namespace pelorin {

// How far one browser is connected to Pelorin: the browser must know Pelorin's native host
// (its registration), and Pelorin's extension, loaded in the browser, must answer through it.
struct BrowserConnection {
    enum class Host { missing, ours, elsewhere, unreadable };
    // How Pelorin's extension reaches the browser: at the browser's next start (installed for
    // every user, or named in the user's browser folder), or only by the user's hand.
    enum class Delivery { byHand, atStart };
    // What the user has to do next.
    enum class Step {
        registerHost,
        loadExtension,
        reloadExtension,
        restartBrowser,
        startBrowser,
        none
    };

    BrowserKind browser;
    Host host = Host::missing;
    bool running = false;
    qsizetype connectedProfiles = 0;
    // Bridges that are there but did not answer (a stopped or outdated extension).
    qsizetype notAnswering = 0;
    Delivery delivery = Delivery::byHand;
    // Registering would also name Pelorin's packed extension where the browser adds it at its
    // start (the Chromium family, per user).
    bool registeringDelivers = false;

    Step nextStep() const
    {
        if (host != Host::ours)
            return Step::registerHost;
        if (connectedProfiles > 0)
            return Step::none;
        if (notAnswering > 0)
            return Step::reloadExtension;
        // Registered for every user (the package) where nothing brings the extension for every
        // user: registering for this user brings it.
        if (delivery == Delivery::byHand && registeringDelivers)
            return Step::registerHost;
        if (!running)
            return Step::startBrowser;
        return delivery == Delivery::atStart ? Step::restartBrowser : Step::loadExtension;
    }

    // What the user still has to do, in one sentence; once connected, what is listed.
    QString whatIsLeft() const;
};

// The browsers that can be connected and what connects them. Main thread only.
class BrowserConnections {
public:
    virtual ~BrowserConnections() = default;

    // Every browser found on this machine that talks through the bridge (the Chromium family
    // and Firefox), with its state. Running browsers are asked through their bridges, so the
    // answer comes later, within seconds.
    virtual QFuture<std::vector<BrowserConnection>> survey() = 0;
    // Registers Pelorin's native host with the browser; the reason when it cannot.
    virtual std::optional<QString> registerHost(BrowserKind browser) = 0;
    // The folder a Chromium-family browser loads as an unpacked extension.
    virtual QString extensionFolder() const = 0;
    // Opens the browser's extensions page in the browser; false when it cannot be started.
    virtual bool openExtensionsPage(BrowserKind browser) = 0;
};

} // namespace pelorin
