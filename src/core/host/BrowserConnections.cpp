#include "core/host/BrowserConnections.h"

namespace pelorin {

QString BrowserConnection::whatIsLeft() const
{
    const QString name = browser.displayName();
    switch (nextStep()) {
    case Step::registerHost:
        if (host == Host::ours)
            return QStringLiteral("Registered, but the extension is not set up: register "
                                  "again and %1 adds it at its next start.")
                .arg(name);
        return host == Host::elsewhere
                   ? QStringLiteral("Set up for another copy of Pelorin. Register this one.")
                   : QStringLiteral("Not set up yet: register Pelorin with this browser.");
    case Step::loadExtension:
        if (browser == BrowserKind::firefox)
            return QStringLiteral("Registered. Now add pelorin-firefox.xpi, beside the folder "
                                  "below, in about:addons (Install Add-on From File; Firefox "
                                  "ESR, Developer Edition or Nightly).");
        return QStringLiteral("Registered. Now load Pelorin\u2019s extension from the folder "
                              "below (Developer mode \u2192 Load unpacked).");
    case Step::reloadExtension:
        return QStringLiteral("The extension does not answer \u2014 reload it on the "
                              "extensions page.");
    case Step::restartBrowser:
        return QStringLiteral("Restart %1 to finish: it adds Pelorin\u2019s extension as it "
                              "starts.")
            .arg(name);
    case Step::startBrowser:
        if (delivery == Delivery::atStart)
            return QStringLiteral("Ready \u2014 %1 adds Pelorin\u2019s extension when it starts.")
                .arg(name);
        return QStringLiteral("Registered. Its tabs are listed while it runs with the "
                              "extension loaded.");
    case Step::none:
        return connectedProfiles == 1
                   ? QStringLiteral("Connected \u2014 tabs of 1 profile are listed.")
                   : QStringLiteral("Connected \u2014 tabs of %1 profiles are listed.")
                         .arg(connectedProfiles);
    }
    return {};
}

} // namespace pelorin
