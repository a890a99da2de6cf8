#include "ui/settings/PermissionsView.h"

#include "core/PlatformTexts.h"
#include "core/browsers/BrowserPresence.h"
#include "core/permissions/BrowserDataAccess.h"
#include "ui/PanelColors.h"
#include "ui/SymbolIcons.h"
#include "ui/TabIcons.h"
#include "ui/settings/SettingsText.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace pelorin {

namespace {

constexpr int iconSize = 22;
constexpr int checkmarkSize = 16;
constexpr int introSymbolSize = 22;
constexpr int introSymbolFrameWidth = 28;
constexpr int pageMargin = 16;

using SettingsText::Wrap;

// Text in the palette's de-emphasised colour, wrapping onto as many lines as it needs.
QLabel *secondaryText(const QString &text, qreal pointSizeFactor, QWidget *parent)
{
    return SettingsText::secondary(text, pointSizeFactor, Wrap::yes, parent);
}

QLabel *headline(const QString &text, QWidget *parent)
{
    return SettingsText::label(text, 1.0, QFont::Bold, parent);
}

QPushButton *smallButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    button->setFont(font);
    return button;
}

// Rows go at once from the screen, and from memory once the click that redrew them is over.
void clear(QVBoxLayout &layout)
{
    while (QLayoutItem *item = layout.takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// One row: icon, the name above its status, and the action area on the right.
QWidget *row(const QString &name, QLabel *icon, const QString &status, QWidget *action,
             QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    icon->setParent(row);
    icon->setFixedSize(iconSize, iconSize);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(SettingsText::label(name, 1.0, QFont::Medium, row));
    QLabel *statusLabel = secondaryText(status, 0.85, row);
    statusLabel->setObjectName(QStringLiteral("status"));
    texts->addWidget(statusLabel);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    if (action) {
        action->setParent(row);
        layout->addWidget(action, 0, Qt::AlignVCenter);
    }
    return row;
}

QGroupBox *section(QWidget *parent, QVBoxLayout *&rows)
{
    auto *box = new QGroupBox(parent);
    rows = new QVBoxLayout(box);
    rows->setSpacing(6);
    return box;
}

} // namespace

PermissionsView::PermissionsView(BrowserDataAccess &dataAccess, BrowserConnections &connections,
                                 const Workspace &workspace, std::function<void()> onAccessChanged,
                                 QWidget *parent)
    : QWidget(parent)
    , dataAccess_(dataAccess)
    , connections_(connections)
    , workspace_(workspace)
    , onAccessChanged_(std::move(onAccessChanged))
{
    // Both sections together are taller than the window: the page scrolls.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll_);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    layout->setSpacing(6);
    connectionSection_ = buildConnectionSection();
    layout->addWidget(connectionSection_);
    layout->addSpacing(12);
    layout->addWidget(buildDataSection());
    layout->addStretch();
    scroll_->setWidget(content);
    outer->addWidget(scroll_);

    connect(&dataAccess_, &BrowserDataAccess::grantedBrowsersChanged, this,
            &PermissionsView::drawDataRows);
    connect(&surveyWatcher_, &QFutureWatcherBase::finished, this, [this] {
        if (surveyWatcher_.isCanceled() || surveyWatcher_.future().resultCount() == 0)
            return;
        surveyed_ = surveyWatcher_.result();
        drawConnectionRows();
        emit connectionsDrawn();
    });
    drawDataRows();
    drawConnectionRows();
}

PermissionsView::~PermissionsView() = default;

std::vector<BrowserKind> PermissionsView::supportedBrowsers()
{
    std::vector<BrowserKind> browsers;
    for (BrowserKind browser : BrowserKind::allCases()) {
        if (browser.supportsLocalFavicons() && !browser.desktopFiles().isEmpty())
            browsers.push_back(browser);
    }
    return browsers;
}

QString PermissionsView::dataStatusText(AccessKind access, bool running)
{
    switch (access) {
    case AccessKind::none:
        return running ? QStringLiteral("Click to grant read access to its data folder.")
                       : QStringLiteral("Not currently running. You can grant access anyway.");
    case AccessKind::direct:
        return QStringLiteral("Favicons enabled \u2014 folder is directly readable.");
    case AccessKind::bookmark:
        return QStringLiteral("Favicons enabled \u2014 folder access granted.");
    }
    return {};
}

QString PermissionsView::connectionStatusText(const BrowserConnection &connection)
{
    return connection.whatIsLeft();
}

void PermissionsView::surveyConnections()
{
    if (isSurveying())
        return;
    surveyWatcher_.setFuture(connections_.survey());
}

void PermissionsView::showEvent(QShowEvent *event)
{
    // Whether a browser runs is read again each time the page is seen.
    drawDataRows();
    surveyConnections();
    QWidget::showEvent(event);
    if (connectionSectionDue_)
        revealConnectionSection();
}

void PermissionsView::showConnectionSection()
{
    connectionSectionDue_ = true;
    if (isVisible())
        revealConnectionSection();
}

void PermissionsView::revealConnectionSection()
{
    connectionSectionDue_ = false;
    // Shown a moment ago, the page may not be laid out yet: where the section is comes first.
    layout()->activate();
    scroll_->widget()->layout()->activate();
    const int top = connectionSection_->mapTo(scroll_->widget(), QPoint()).y() - pageMargin;
    scroll_->verticalScrollBar()->setValue(std::max(0, top));
}

void PermissionsView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && dataRows_) {
        drawDataRows();
        drawConnectionRows();
    }
    QWidget::changeEvent(event);
}

QWidget *PermissionsView::buildConnectionSection()
{
    auto *sectionWidget = new QWidget(this);
    sectionWidget->setObjectName(QStringLiteral("connectionSection"));
    auto *layout = new QVBoxLayout(sectionWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(headline(QStringLiteral("Browser Connection"), sectionWidget));

    QVBoxLayout *rows = nullptr;
    QGroupBox *box = section(sectionWidget, rows);
    auto *intro = new QHBoxLayout;
    intro->setContentsMargins(0, 4, 0, 4);
    intro->setSpacing(12);
    introSymbol_ = new QLabel(box);
    introSymbol_->setFixedWidth(introSymbolFrameWidth);
    introSymbol_->setAlignment(Qt::AlignCenter);
    intro->addWidget(introSymbol_, 0, Qt::AlignTop);
    auto *introTexts = new QVBoxLayout;
    introTexts->setSpacing(4);
    introTexts->addWidget(
        SettingsText::label(QStringLiteral("Connect your browsers"), 1.0, QFont::DemiBold, box));
    introTexts->addWidget(secondaryText(
        QStringLiteral("Pelorin lists open tabs through its extension in each browser. Without "
                       "it, the search panel will be empty."),
        0.85, box));
    intro->addLayout(introTexts, 1);
    rows->addLayout(intro);
    connectionRows_ = new QVBoxLayout;
    connectionRows_->setSpacing(6);
    rows->addLayout(connectionRows_);
    layout->addWidget(box);

    // Where the extension is, to pick in the browser's "Load unpacked" dialog.
    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    auto *folder = secondaryText(connections_.extensionFolder(), 0.85, sectionWidget);
    folder->setObjectName(QStringLiteral("extensionFolder"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(folder->font().pointSizeF());
    folder->setFont(mono);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    folder->setWordWrap(false);
    folder->setToolTip(connections_.extensionFolder());
    auto *copy = smallButton(QStringLiteral("Copy Path"), sectionWidget);
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(connections_.extensionFolder()); });
    folderRow->addWidget(secondaryText(QStringLiteral("Extension folder:"), 0.85, sectionWidget),
                         0);
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(copy, 0);
    layout->addLayout(folderRow);
    return sectionWidget;
}

QWidget *PermissionsView::buildDataSection()
{
    auto *sectionWidget = new QWidget(this);
    auto *layout = new QVBoxLayout(sectionWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(headline(QStringLiteral("Browser Data \u2014 Favicons"), sectionWidget));
    QGroupBox *box = section(sectionWidget, dataRows_);
    layout->addWidget(box);
    layout->addWidget(
        secondaryText(PlatformTexts::current().browserDataFooter, 0.85, sectionWidget));
    return sectionWidget;
}

void PermissionsView::drawDataRows()
{
    clear(*dataRows_);
    QWidget *box = dataRows_->parentWidget();
    // One look at the running programs serves every row.
    const std::vector<RunningApplication> running = workspace_.runningApplications();
    for (BrowserKind browser : supportedBrowsers())
        dataRows_->addWidget(dataRow(browser, running, box));
}

void PermissionsView::drawConnectionRows()
{
    const qreal ratio = devicePixelRatioF();
    introSymbol_->setPixmap(SymbolIcons::tinted(QStringLiteral("scroll"),
                                                QSize(introSymbolSize, introSymbolSize),
                                                palette().color(QPalette::Highlight), ratio));
    clear(*connectionRows_);
    QWidget *box = connectionRows_->parentWidget();
    if (!surveyed_) {
        connectionRows_->addWidget(
            secondaryText(QStringLiteral("Looking for browsers\u2026"), 0.85, box));
        return;
    }
    if (surveyed_->empty()) {
        connectionRows_->addWidget(secondaryText(
            QStringLiteral("No browser of the Chromium family was found, nor Firefox. Install "
                           "Chromium, Google Chrome, Brave, Edge, Vivaldi, Opera or Firefox."),
            0.85, box));
        return;
    }
    for (const BrowserConnection &connection : *surveyed_)
        connectionRows_->addWidget(connectionRow(connection, box));
}

QWidget *PermissionsView::dataRow(BrowserKind browser,
                                  const std::vector<RunningApplication> &running, QWidget *parent)
{
    const AccessKind access = dataAccess_.accessKind(browser);
    QWidget *action = nullptr;
    if (access == AccessKind::none) {
        auto *choose = smallButton(QStringLiteral("Choose Folder\u2026"), parent);
        connect(choose, &QPushButton::clicked, this, [this, browser] {
            dataAccess_.requestAccess(browser);
            if (onAccessChanged_)
                onAccessChanged_();
        });
        action = choose;
    } else if (access == AccessKind::direct) {
        action = checkmark(parent);
    } else {
        action = new QWidget(parent);
        auto *granted = new QHBoxLayout(action);
        granted->setContentsMargins(0, 0, 0, 0);
        granted->setSpacing(6);
        granted->addWidget(checkmark(action), 0, Qt::AlignVCenter);
        auto *revoke = smallButton(QStringLiteral("Revoke"), action);
        connect(revoke, &QPushButton::clicked, this, [this, browser] {
            dataAccess_.revokeAccess(browser);
            if (onAccessChanged_)
                onAccessChanged_();
        });
        granted->addWidget(revoke, 0, Qt::AlignVCenter);
    }
    QWidget *widget =
        row(browser.displayName(), browserIcon(browser, parent),
            dataStatusText(access, BrowserPresence::isRunning(browser, running)), action, parent);
    widget->setObjectName(QStringLiteral("data.") + browser.rawValue());
    return widget;
}

QWidget *PermissionsView::connectionRow(const BrowserConnection &connection, QWidget *parent)
{
    const BrowserKind browser = connection.browser;
    QWidget *action = nullptr;
    switch (connection.nextStep()) {
    case BrowserConnection::Step::registerHost: {
        auto *button = smallButton(QStringLiteral("Register"), parent);
        connect(button, &QPushButton::clicked, this, [this, browser] { registerHost(browser); });
        action = button;
        break;
    }
    case BrowserConnection::Step::loadExtension:
    case BrowserConnection::Step::reloadExtension:
    case BrowserConnection::Step::restartBrowser:
    case BrowserConnection::Step::startBrowser: {
        auto *button = smallButton(QStringLiteral("Open Extensions\u2026"), parent);
        // Where the extension arrives by itself, the page is where to see it (or, should it not
        // come, to load it by hand from the folder below).
        button->setToolTip(
            connection.delivery == BrowserConnection::Delivery::atStart
                ? QStringLiteral("Opens the extensions page of %1, where Pelorin\u2019s extension "
                                 "shows once %1 has started again.")
                      .arg(browser.displayName())
                : QStringLiteral("Opens the extensions page of %1, where Pelorin\u2019s "
                                 "extension is loaded from the folder below.")
                      .arg(browser.displayName()));
        connect(button, &QPushButton::clicked, this,
                [this, browser] { connections_.openExtensionsPage(browser); });
        action = button;
        break;
    }
    case BrowserConnection::Step::none:
        action = checkmark(parent);
        break;
    }
    QString status = connectionStatusText(connection);
    if (const auto failure = registerFailures_.constFind(browser);
        failure != registerFailures_.constEnd())
        status = QStringLiteral("Could not register: %1").arg(*failure);
    QWidget *widget =
        row(browser.displayName(), browserIcon(browser, parent), status, action, parent);
    widget->setObjectName(QStringLiteral("connection.") + browser.rawValue());
    return widget;
}

void PermissionsView::registerHost(BrowserKind browser)
{
    if (const std::optional<QString> problem = connections_.registerHost(browser))
        registerFailures_.insert(browser, *problem);
    else
        registerFailures_.remove(browser);
    drawConnectionRows();
    surveyConnections();
}

QLabel *PermissionsView::browserIcon(BrowserKind browser, QWidget *parent) const
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    const qreal ratio = devicePixelRatioF();
    auto cached = applicationIcons_.constFind(browser);
    if (cached == applicationIcons_.constEnd())
        cached = applicationIcons_.insert(
            browser, TabIcons::applicationIcon(BrowserPresence::icon(browser, workspace_)));
    const QIcon &icon = *cached;
    if (!icon.isNull()) {
        label->setPixmap(icon.pixmap(QSize(iconSize, iconSize), ratio));
        label->setObjectName(QStringLiteral("applicationIcon"));
    } else {
        label->setPixmap(SymbolIcons::tinted(QStringLiteral("globe"), QSize(iconSize, iconSize),
                                             PanelColors::from(palette()).secondary, ratio));
        label->setObjectName(QStringLiteral("globe"));
    }
    return label;
}

QLabel *PermissionsView::checkmark(QWidget *parent) const
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("checkmark"));
    // The desktop's green for success, a shade lighter on dark palettes.
    const QColor green =
        PanelColors::isDark(palette()) ? QColor(0x30, 0xd1, 0x58) : QColor(0x28, 0xa7, 0x45);
    label->setPixmap(SymbolIcons::tinted(QStringLiteral("checkmark.circle.fill"),
                                         QSize(checkmarkSize, checkmarkSize), green,
                                         devicePixelRatioF()));
    return label;
}

} // namespace pelorin
