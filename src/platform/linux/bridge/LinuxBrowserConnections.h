#pragma once

#include "core/host/BrowserConnections.h"
#include "core/host/Workspace.h"
#include "platform/linux/bridge/BridgeSetup.h"

#include <QThreadPool>

namespace pelorin {

// The browser connections of this copy of Pelorin, answered by the same logic as
// `pelorin-ctl bridge`. Asking the running browsers' bridges happens on a thread of its own;
// the destructor waits for a survey under way, which ends within the bridges' deadline.
class LinuxBrowserConnections final : public BrowserConnections {
public:
    LinuxBrowserConnections(const Workspace &workspace, QString configDirectory,
                            Installation installation);
    ~LinuxBrowserConnections() override;

    QFuture<std::vector<BrowserConnection>> survey() override;
    std::optional<QString> registerHost(BrowserKind browser) override;
    QString extensionFolder() const override;
    bool openExtensionsPage(BrowserKind browser) override;

    // The program that starts the browser: the first of its executables found.
    static std::optional<QString> browserProgram(BrowserKind browser);

private:
    const Workspace &workspace_;
    QString configDirectory_;
    BridgeSetup setup_;
    QThreadPool pool_;
};

} // namespace pelorin
