#pragma once

#include "core/browsers/BrowserKind.h"
#include "core/host/BrowserConnections.h"
#include "core/host/Workspace.h"
#include "core/permissions/AccessKind.h"

#include <QFutureWatcher>
#include <QHash>
#include <QIcon>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pelorin {

class BrowserDataAccess;

// The settings window's Permissions page. Its first section connects the browsers to Pelorin
// (the native host's registration and the extension), without which the panel stays empty; the
// second grants read access to each browser's data folder, without which rows show the
// browser's icon instead of the page's favicon. The rows keep no state: they are drawn again
// from the data access on every change of its grants and from each survey of the connections.
class PermissionsView final : public QWidget {
    Q_OBJECT
public:
    // `onAccessChanged` runs after every grant or revoke, whether or not anything changed.
    PermissionsView(BrowserDataAccess &dataAccess, BrowserConnections &connections,
                    const Workspace &workspace, std::function<void()> onAccessChanged,
                    QWidget *parent = nullptr);
    ~PermissionsView() override;

    // The browsers whose favicons can be read, in catalogue order: those with a Linux build and a
    // data folder, so neither Safari nor Arc.
    static std::vector<BrowserKind> supportedBrowsers();
    static QString dataStatusText(AccessKind access, bool running);
    static QString connectionStatusText(const BrowserConnection &connection);

    // Brings the browser-connection section into view, now or when the page is next shown:
    // where an alert about a browser that is not connected sends the user.
    void showConnectionSection();

    // Asks the browsers how they are connected; also done each time the page is shown.
    void surveyConnections();
    bool isSurveying() const { return surveyWatcher_.isRunning(); }

signals:
    // A survey's answer is drawn.
    void connectionsDrawn();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildConnectionSection();
    void revealConnectionSection();
    QWidget *buildDataSection();
    void drawDataRows();
    void drawConnectionRows();
    QWidget *dataRow(BrowserKind browser, const std::vector<RunningApplication> &running,
                     QWidget *parent);
    QWidget *connectionRow(const BrowserConnection &connection, QWidget *parent);
    QLabel *browserIcon(BrowserKind browser, QWidget *parent) const;
    QLabel *checkmark(QWidget *parent) const;
    void registerHost(BrowserKind browser);

    BrowserDataAccess &dataAccess_;
    BrowserConnections &connections_;
    const Workspace &workspace_;
    std::function<void()> onAccessChanged_;
    std::optional<std::vector<BrowserConnection>> surveyed_;
    // Why the last registration failed, per browser, until one succeeds.
    QHash<BrowserKind, QString> registerFailures_;
    // Each browser's desktop icon, looked up once (a null icon when it has none).
    mutable QHash<BrowserKind, QIcon> applicationIcons_;
    QFutureWatcher<std::vector<BrowserConnection>> surveyWatcher_;
    QScrollArea *scroll_ = nullptr;
    QWidget *connectionSection_ = nullptr;
    bool connectionSectionDue_ = false;
    QVBoxLayout *connectionRows_ = nullptr;
    QVBoxLayout *dataRows_ = nullptr;
    QLabel *introSymbol_ = nullptr;
};

} // namespace pelorin
