#pragma once

#include "core/host/BrowserConnections.h"

#include <QList>

namespace pelorin::test {

// Connections as the test sets them; registering and opening pages are recorded.
class FakeBrowserConnections final : public BrowserConnections {
public:
    QFuture<std::vector<BrowserConnection>> survey() override
    {
        ++surveys;
        return QtFuture::makeReadyFuture(connections);
    }
    std::optional<QString> registerHost(BrowserKind browser) override
    {
        registered << browser;
        return registerProblem;
    }
    QString extensionFolder() const override { return QStringLiteral("/opt/pelorin/extension"); }
    bool openExtensionsPage(BrowserKind browser) override
    {
        opened << browser;
        return true;
    }

    std::vector<BrowserConnection> connections;
    std::optional<QString> registerProblem;
    int surveys = 0;
    QList<BrowserKind> registered;
    QList<BrowserKind> opened;
};

} // namespace pelorin::test
