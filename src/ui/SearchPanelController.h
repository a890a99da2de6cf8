#pragma once

#include "core/browsers/TabSession.h"
#include "core/host/UserDefaults.h"
#include "core/host/WindowActivation.h"
#include "core/search/SearchViewModel.h"
#include "ui/AutomationPermission.h"
#include "ui/TabIcons.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

class SearchPanel;
class SearchView;

// Owns the search panel and its widgets: shows it at once with the session's last tabs while the
// session refreshes them, places it, hands the chosen tab to the session, and hides the panel on
// Escape, after an activation, or when another window takes the focus. Main thread only.
class SearchPanelController final : public QObject {
    Q_OBJECT
public:
    // What the controller is given; every reference outlives it.
    struct Services {
        TabSession &session;
        UserDefaults &defaults;
        WindowActivation &windowActivation;
        TabIcons::FaviconLookup favicons;
        TabIcons::BrowserIconLookup browserIcons;
        TabIcons::FaviconGeneration faviconGeneration = {};
    };
    // Shows why activating a tab failed; the alert by default.
    using ActivationFailureHandler =
        std::function<void(const std::exception_ptr &error, BrowserKind browser)>;

    explicit SearchPanelController(Services services, QObject *parent = nullptr);
    ~SearchPanelController() override;

    SearchPanel &panel() const { return *panel_; }
    SearchViewModel &viewModel() { return viewModel_; }
    SearchView &view() const { return *view_; }
    TabIcons &tabIcons() { return icons_; }
    AutomationPermission &automationPermission() { return automationPermission_; }

    void show();
    void hide();

    void setActivationFailureHandler(ActivationFailureHandler handler);
    // Hands a failed activation to the handler. Main thread only.
    void activationFailed(const std::exception_ptr &error, BrowserKind browser);

    // What Ctrl+C copies of a tab: its URL, or with Shift "title — URL".
    static QString copiedText(const Tab &tab, bool withTitle);
    // The banner's sentence for a tab that did not close.
    static QString closeFailureText(const TabClosing &closing);

    struct Screen {
        QRect frame;
        QRect available; // without panels and docks
    };
    // Where the panel's top-left corner goes: centred horizontally on the screen under the
    // pointer (else the primary screen, else the first), raised above the centre by a tenth of
    // the screen's available height, but never above or left of its available area. Nothing
    // when there is no screen.
    static std::optional<QPoint> panelOrigin(const QList<Screen> &screens, qsizetype primary,
                                             QPoint pointer, QSize panelSize);

private:
    static constexpr int activationAttempts = 20;
    static constexpr int activationRetryMilliseconds = 50;
    static constexpr int activationFollowUpMilliseconds = 150;
    // The longest a showing's refresh waits for the panel's first frame.
    static constexpr int refreshDelayLimitMilliseconds = 250;

    // Asks the window system for the keyboard once the panel is mapped; `asked`: a request
    // already went out.
    void takeKeyboard(int attemptsLeft, bool asked);
    void activate(const Tab &tab);
    // Ctrl+W: the selected row leaves the list at once and its browser is asked to close the
    // tab; a refusal puts the row back and says why in the banner. Returns whether a row went.
    bool closeSelected();
    void startDueRefresh();
    void loadRefreshed(const TabFetchResult &fresh);
    // Prepares the listing for ranking on a worker thread, then loads it into the shown panel.
    void prepareAndLoad(const TabFetchResult &listing);
    void centerPanel();

    Services services_;
    std::unique_ptr<SearchPanel> panel_;
    SearchViewModel viewModel_;
    TabIcons icons_;
    SearchView *view_ = nullptr;
    AutomationPermission automationPermission_;
    ActivationFailureHandler activationFailed_;
    bool refreshDue_ = false;        // a showing's refresh waits for the panel's first frame
    bool keyboardRequested_ = false; // since the last show
    bool hiding_ = false;
    quint64 showCount_ = 0; // keyboard requests of an earlier showing are dropped
    quint64 loadCount_ = 0; // a preparation overtaken by a later one, or by a showing, is dropped
};

} // namespace pelorin
