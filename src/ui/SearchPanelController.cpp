#include "ui/SearchPanelController.h"

#include "core/Log.h"
#include "ui/FailuresBanner.h"
#include "ui/ResultsList.h"
#include "ui/SearchPanel.h"
#include "ui/SearchView.h"
#include "ui/ShownResult.h"
#include "ui/SpotlightTextField.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>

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

} // namespace

QString SearchPanelController::copiedText(const Tab &tab, bool withTitle)
{
    if (!withTitle || tab.title.isEmpty())
        return tab.url;
    return tab.title + QStringLiteral(" \u2014 ") + tab.url;
}

SearchPanelController::SearchPanelController(Services services, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
    , panel_(std::make_unique<SearchPanel>())
    , viewModel_(services_.defaults)
    , icons_(services_.favicons, services_.browserIcons, services_.faviconGeneration)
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
    panel_->onPickVisibleRow = [self](int place) {
        if (!self)
            return;
        const int row = self->view_->resultsList().visibleRow(place);
        if (row < 0)
            return;
        self->viewModel_.select(row);
        self->panel_->onSubmit();
    };
    panel_->onCopy = [self](bool withTitle) {
        if (!self || self->view_->queryField().hasSelectedText())
            return false;
        const std::optional<SearchResult> selected = self->viewModel_.selected();
        if (!selected)
            return false;
        QGuiApplication::clipboard()->setText(copiedText(selected->tab, withTitle));
        return true;
    };
    panel_->onCloseSelected = [self](bool unlessFieldSelection) {
        if (!self || (unlessFieldSelection && self->view_->queryField().hasSelectedText()))
            return false;
        return self->closeSelected();
    };
    panel_->onAltHeld = [self](bool held) {
        if (self)
            self->view_->resultsList().setDigitHints(held);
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
    connect(&services_.session, &TabSession::refreshed, this,
            &SearchPanelController::loadRefreshed);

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
    const std::optional<TabFetchResult> &last = services_.session.tabs();
    LOG_DEFAULT(Log::panel(),
                QStringLiteral("show cached=%1").arg(last ? qint64(last->tabs.size()) : 0));
    if (last) {
        icons_.request(last->tabs);
        ++loadCount_; // what the panel shows now is newer than any preparation under way
        viewModel_.load(*last);
    }
    // Asked at each showing: a compositor may have started or stopped since.
    const bool compositing = services_.windowActivation.isCompositing();
    panel_->setTranslucent(compositing);
    view_->setOpaque(!compositing);
    // Clicks in the shadow's margin go to the window under it, as a click beside the panel would.
    services_.windowActivation.setInputArea(quintptr(panel_->winId()),
                                            compositing ? panel_->contentGeometry() : QRect(),
                                            panel_->devicePixelRatioF());
    centerPanel();
    keyboardRequested_ = false;
    ++showCount_;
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
    services_.session.refresh();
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
        if (!asked && services_.windowActivation.mayDropRequests())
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
    view_->showNotice({});
    // The query was kept in memory while typing; it reaches the disk now.
    services_.defaults.flush();
}

void SearchPanelController::loadRefreshed(const TabFetchResult &fresh)
{
    const TabFetchResult &merged = *services_.session.tabs();
    icons_.request(merged.tabs);
    if (panel_->isVisible())
        prepareAndLoad(merged);
    LOG_INFO(Log::panel(), QStringLiteral("refresh done tabs=%1 fresh=%2 failures=%3")
                               .arg(qint64(merged.tabs.size()))
                               .arg(qint64(fresh.tabs.size()))
                               .arg(qint64(fresh.failures.size())));
}

void SearchPanelController::prepareAndLoad(const TabFetchResult &listing)
{
    // Thousands of tabs take tens of milliseconds to prepare: more than a frame of typing.
    const quint64 load = ++loadCount_;
    QtConcurrent::run([tabs = listing.tabs, order = viewModel_.tabOrder()] {
        return std::make_shared<TabSearchIndex::Preparation>(tabs, QLocale(), order);
    })
        .then(QtFuture::Launch::Sync,
              [self = QPointer<SearchPanelController>(this), listing,
               load](const std::shared_ptr<TabSearchIndex::Preparation> &prepared) {
                  onMainThread(self, [listing, load, prepared](SearchPanelController &owner) {
                      if (load == owner.loadCount_ && owner.panel_->isVisible())
                          owner.viewModel_.load(listing, std::move(*prepared));
                  });
              });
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

    // The answer arrives on the browser's thread; only a failure comes back, to show its alert.
    services_.session.activate(tab).then(
        QtFuture::Launch::Sync,
        [self = QPointer<SearchPanelController>(this)](const TabActivation &activation) {
            const QString browser = activation.tab->browser.rawValue();
            if (activation.succeeded()) {
                LOG_INFO(Log::panel(), QStringLiteral("activate ok %1").arg(browser));
                return;
            }
            LOG_ERROR(Log::panel(), QStringLiteral("activate FAIL %1 error=%2")
                                        .arg(browser, activation.failureDescription()));
            onMainThread(self, [activation](SearchPanelController &controller) {
                controller.activationFailed(activation.error, activation.tab->browser);
            });
        });
}

bool SearchPanelController::closeSelected()
{
    const std::optional<SearchResult> selected = viewModel_.selected();
    if (!selected)
        return false;
    const Tab tab = selected->tab;
    // The row goes at once; the browser's answer only matters when it is a refusal.
    if (!viewModel_.hideTab(tab.id()))
        return false;
    LOG_DEFAULT(Log::panel(),
                QStringLiteral("close %1 windowID=%2 tabID=%3")
                    .arg(tab.browser.rawValue(), orDash(tab.windowID), orDash(tab.tabID)));
    services_.session.close(tab).then(
        QtFuture::Launch::Sync,
        [self = QPointer<SearchPanelController>(this)](const TabClosing &closing) {
            if (!self)
                return;
            if (closing.succeeded()) {
                LOG_INFO(Log::panel(),
                         QStringLiteral("close ok %1").arg(closing.tab.browser.rawValue()));
                return;
            }
            LOG_ERROR(Log::panel(),
                      QStringLiteral("close FAIL %1 error=%2")
                          .arg(closing.tab.browser.rawValue(), closing.failureDescription()));
            self->viewModel_.unhideTab(closing.tab.id());
            if (self->panel_->isVisible())
                self->view_->showNotice(closeFailureText(closing));
        });
    return true;
}

QString SearchPanelController::closeFailureText(const TabClosing &closing)
{
    constexpr int longestTitle = 48;
    QString title = ShownResult::displayedTitle(closing.tab.title);
    if (title.size() > longestTitle) {
        // Never half of a character written as two units.
        const qsizetype kept =
            title.at(longestTitle - 2).isHighSurrogate() ? longestTitle - 2 : longestTitle - 1;
        title = title.left(kept).trimmed() + u'\u2026';
    }
    // The banner's words for a browser's refusal, as for a listing that failed.
    QString reason = closing.failureDescription();
    try {
        if (const std::exception_ptr error = TabProviderError::unwrapped(closing.error))
            std::rethrow_exception(error);
    } catch (const TabProviderError &error) {
        reason = FailuresBanner::message(error);
    } catch (...) {
    }
    return QStringLiteral("\u201c%1\u201d did not close: %2").arg(title, reason);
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
            panelOrigin(screens, primary, QCursor::pos(), panel_->contentGeometry().size()))
        panel_->moveContentTo(*origin);
}

} // namespace pelorin
