#include "ui/SearchPanelController.h"

#include "core/Log.h"
#include "ui/SearchPanel.h"
#include "ui/SearchView.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace pelorin {

namespace {

QString orDash(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("-"));
}

// Runs `work` on the main thread unless `owner` is gone by then. Posted to the application
// object, which outlives every owner, so a continuation on another thread never touches a
// destroyed context.
template <typename Work> void onMainThread(QPointer<SearchPanelController> owner, Work work)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [owner, work = std::move(work)]() mutable {
            if (owner)
                work(*owner);
        },
        Qt::QueuedConnection);
}

void reportActivationFailure(QPointer<SearchPanelController> owner, std::exception_ptr error,
                             BrowserKind browser)
{
    onMainThread(owner, [error, browser](SearchPanelController &controller) {
        controller.activationFailed(error, browser);
    });
}

} // namespace

SearchPanelController::SearchPanelController(Services services, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
    , panel_(std::make_unique<SearchPanel>())
    , viewModel_(services_.defaults)
    , icons_(services_.favicons, services_.browserIcons)
{
    const QPointer<SearchPanelController> self(this);
    view_ = new SearchView(
        viewModel_, icons_,
        [self](const Tab &tab) {
            if (self)
                self->activate(tab);
        },
        [self] {
            if (self)
                self->hide();
        });
    panel_->setContent(view_);
    // Where the user connects a browser is the settings window: the panel makes way for it.
    connect(view_, &SearchView::connectRequested, this, [this] {
        hide();
        automationPermission_.openAutomationSettings();
    });

    panel_->onMoveUp = [self] {
        if (self)
            self->viewModel_.moveUp();
    };
    panel_->onMoveDown = [self] {
        if (self)
            self->viewModel_.moveDown();
    };
    panel_->onSubmit = [self] {
        if (!self)
            return;
        if (const std::optional<SearchResult> selected = self->viewModel_.selected())
            self->activate(selected->tab);
    };
    panel_->onEscape = [self] {
        if (self)
            self->hide();
    };
    // Another window took the focus: hide on the next turn of the loop, not inside the
    // window system's notification.
    // A focus change before the window manager was asked for the keyboard is the manager still
    // settling the newly mapped panel, not the user leaving it.
    connect(panel_.get(), &SearchPanel::deactivated, this, [this] {
        if (keyboardRequested_)
            QTimer::singleShot(0, this, &SearchPanelController::hide);
    });
    connect(panel_.get(), &SearchPanel::firstFrameShown, this,
            &SearchPanelController::startDueRefresh);

    activationFailed_ = [this](const std::exception_ptr &error, BrowserKind browser) {
        automationPermission_.showErrorAlert(error, browser);
    };
}

SearchPanelController::~SearchPanelController() = default;

void SearchPanelController::activationFailed(const std::exception_ptr &error, BrowserKind browser)
{
    if (activationFailed_)
        activationFailed_(error, browser);
}

void SearchPanelController::setActivationFailureHandler(ActivationFailureHandler handler)
{
    activationFailed_ = std::move(handler);
}

void SearchPanelController::show()
{
    LOG_DEFAULT(Log::panel(),
                QStringLiteral("show cached=%1").arg(cache_ ? qint64(cache_->tabs.size()) : 0));
    if (cache_) {
        icons_.request(cache_->tabs);
        viewModel_.load(*cache_);
    }
    centerPanel();
    keyboardRequested_ = false;
    ++showCount_;
    panel_->setTranslucent(services_.windowActivation.isCompositing());
    panel_->show();
    panel_->raise();
    // The window system hears of the panel once the toolkit has sent its own requests, at the
    // next turn of the loop; asked earlier, it would be asked about a window it does not manage.
    QTimer::singleShot(0, this, [this, show = showCount_] {
        if (show == showCount_)
            takeKeyboard(activationAttempts, false);
    });
    viewModel_.prepareForShow();
    // The refresh sets the browsers, the bridge and this process to work: started at once, it
    // competes with the window system for the cores while the panel's first frame is on its
    // way. It waits for that frame, or a little while when none comes.
    refreshDue_ = true;
    QTimer::singleShot(refreshDelayLimitMilliseconds, this, [this, show = showCount_] {
        if (show == showCount_)
            startDueRefresh();
    });
}

void SearchPanelController::startDueRefresh()
{
    if (!refreshDue_)
        return;
    refreshDue_ = false;
    startRefresh();
}

void SearchPanelController::takeKeyboard(int attemptsLeft, bool asked)
{
    if (asked)
        panel_->catchUpActivation();
    // A follow-up once the panel had the keyboard could only take it back from a window the
    // user chose since.
    if (!panel_->isVisible() || attemptsLeft <= 0 || (asked && panel_->wasActivatedSinceShown()))
        return;
    const auto window = quintptr(panel_->winId());
    if (services_.windowActivation.activate(window, asked)) {
        keyboardRequested_ = true;
        services_.windowActivation.keepOnAllDesktops(window);
        // After the window manager was asked: the toolkit's own request carries an old time.
        panel_->activateWindow();
        // A busy window manager may drop the request: ask once more a little later, no more.
        if (!asked)
            QTimer::singleShot(activationFollowUpMilliseconds, this, [this, show = showCount_] {
                if (show == showCount_) // not a later showing's business
                    takeKeyboard(1, true);
            });
        return;
    }
    // Until the window manager has mapped the panel it ignores requests for it.
    QTimer::singleShot(activationRetryMilliseconds, this,
                       [this, attemptsLeft, asked, show = showCount_] {
                           if (show == showCount_)
                               takeKeyboard(attemptsLeft - 1, asked);
                       });
}

void SearchPanelController::hide()
{
    // Hiding deactivates the panel, and deactivation hides it: once is enough.
    if (!panel_->isVisible() || hiding_)
        return;
    const QScopedValueRollback hiding(hiding_, true);
    LOG_INFO(Log::panel(), QStringLiteral("hide"));
    panel_->hide();
    // The query was kept in memory while typing; it reaches the disk now.
    services_.defaults.flush();
}

void SearchPanelController::startRefresh()
{
    if (refreshInFlight_) {
        LOG_DEBUG(Log::panel(), QStringLiteral("refresh skipped (already in flight)"));
        return;
    }
    refreshInFlight_ = true;
    const QPointer<SearchPanelController> self(this);
    services_.aggregator.fetchAll().then(
        QtFuture::Launch::Sync, [self](const TabFetchResult &fresh) {
            onMainThread(self, [fresh](SearchPanelController &owner) { owner.refreshDone(fresh); });
        });
}

void SearchPanelController::refreshDone(const TabFetchResult &fresh)
{
    TabFetchResult merged = merge(fresh, cache_);
    cache_ = merged;
    refreshInFlight_ = false;
    icons_.request(merged.tabs);
    if (panel_->isVisible())
        viewModel_.load(merged);
    LOG_INFO(Log::panel(), QStringLiteral("refresh done tabs=%1 fresh=%2 failures=%3")
                               .arg(qint64(merged.tabs.size()))
                               .arg(qint64(fresh.tabs.size()))
                               .arg(qint64(fresh.failures.size())));
    emit refreshed();
}

void SearchPanelController::accessChanged()
{
    icons_.invalidate();
    startRefresh();
}

TabFetchResult SearchPanelController::merge(const TabFetchResult &fresh,
                                            const std::optional<TabFetchResult> &cached)
{
    if (!cached || fresh.failures.isEmpty())
        return fresh;
    QSet<BrowserKind> failed;
    for (const TabFetchFailure &failure : fresh.failures)
        failed.insert(failure.browser);
    TabFetchResult merged = fresh;
    for (const Tab &tab : cached->tabs) {
        if (failed.contains(tab.browser))
            merged.tabs.append(tab);
    }
    return merged;
}

void SearchPanelController::activate(const Tab &tab)
{
    LOG_DEFAULT(Log::panel(),
                QStringLiteral("activate %1 window=%2 tab=%3 windowID=%4 tabID=%5 title=%6")
                    .arg(tab.browser.rawValue())
                    .arg(tab.windowIndex)
                    .arg(tab.tabIndex)
                    .arg(orDash(tab.windowID), orDash(tab.tabID), tab.title));
    hide();

    // The browser is asked on the runner's thread for that browser; the answer is handled
    // there too, and only a failure comes back to show its alert.
    std::shared_ptr<TabProvider> provider = services_.makeProvider(tab.browser);
    const BrowserKind browser = tab.browser;
    const QPointer<SearchPanelController> self(this);
    provider->activate(tab)
        .then(QtFuture::Launch::Sync,
              [self, provider, browser](QFuture<ActivatedWindow> answer) {
                  try {
                      answer.waitForFinished();
                      LOG_INFO(Log::panel(),
                               QStringLiteral("activate ok %1").arg(browser.rawValue()));
                  } catch (...) {
                      const std::exception_ptr error = std::current_exception();
                      LOG_ERROR(Log::panel(), QStringLiteral("activate FAIL %1 error=%2")
                                                  .arg(browser.rawValue(),
                                                       AutomationPermission::describe(error)));
                      reportActivationFailure(self, error, browser);
                  }
              })
        .onCanceled([self, browser] {
            const auto error = std::make_exception_ptr(
                std::runtime_error("The browser did not answer the request."));
            LOG_ERROR(Log::panel(),
                      QStringLiteral("activate FAIL %1 error=%2")
                          .arg(browser.rawValue(), AutomationPermission::describe(error)));
            reportActivationFailure(self, error, browser);
        });
}

std::optional<QPoint> SearchPanelController::panelOrigin(const QList<Screen> &screens,
                                                         qsizetype primary, QPoint pointer,
                                                         QSize panelSize)
{
    if (screens.isEmpty())
        return std::nullopt;
    const Screen *chosen = nullptr;
    for (const Screen &screen : screens) {
        if (screen.frame.contains(pointer)) {
            chosen = &screen;
            break;
        }
    }
    if (!chosen)
        chosen = &screens[primary >= 0 && primary < screens.size() ? primary : 0];
    const QRectF available = chosen->available;
    // Qt's y axis points down: raising the panel means a smaller y.
    qreal x = available.center().x() - panelSize.width() / 2.0;
    qreal y = available.center().y() - panelSize.height() / 2.0 - 0.1 * available.height();
    // On a screen too small for the raise, the query field stays on the screen.
    x = std::max(x, available.left());
    y = std::max(y, available.top());
    return QPoint(qRound(x), qRound(y));
}

void SearchPanelController::centerPanel()
{
    QList<Screen> screens;
    qsizetype primary = 0;
    const QList<QScreen *> all = QGuiApplication::screens();
    for (qsizetype i = 0; i < all.size(); ++i) {
        screens.append({all[i]->geometry(), all[i]->availableGeometry()});
        if (all[i] == QGuiApplication::primaryScreen())
            primary = i;
    }
    if (const std::optional<QPoint> origin =
            panelOrigin(screens, primary, QCursor::pos(), panel_->size()))
        panel_->move(*origin);
}

} // namespace pelorin
