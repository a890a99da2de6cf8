#include "ui/settings/SettingsView.h"

#include "core/settings/AppVersion.h"
#include "core/settings/SettingsStore.h"
#include "ui/EmptyStateView.h"
#include "ui/SymbolIcons.h"
#include "ui/settings/HotkeyRecorder.h"
#include "ui/settings/SettingsText.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pelorin {

namespace {

constexpr int labelColumnWidth = 120;
constexpr int recorderWidth = 200;
constexpr int recorderHeight = 28;
constexpr int tabSymbolSize = 16;
constexpr int aboutSymbolSize = 64;

// A monochrome symbol drawn in the text colour of the palette, like the desktop's symbolic
// icons; the theme's icon when the symbol has no drawing.
QIcon tabSymbol(const QString &symbolName, const QPalette &palette)
{
    if (!SymbolIcons::hasDrawing(symbolName))
        return SymbolIcons::icon(symbolName);
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(SymbolIcons::tinted(symbolName, QSize(tabSymbolSize, tabSymbolSize),
                                           palette.color(QPalette::WindowText), ratio));
    }
    return icon;
}

} // namespace

SettingsView::SettingsView(SettingsStore &store,
                           std::function<void(const HotkeyCombo &)> onHotkeyChange,
                           const HotkeyCombo &resetCombo, QWidget *parent)
    : QWidget(parent)
    , store_(store)
    , onHotkeyChange_(std::move(onHotkeyChange))
    , resetCombo_(resetCombo)
{
    setFixedSize(viewWidth, viewHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(false);
    tabs_->setIconSize(QSize(tabSymbolSize, tabSymbolSize));
    tabs_->addTab(buildGeneralTab(), QStringLiteral("General"));
    permissionsPage_ = new QWidget;
    tabs_->addTab(permissionsPage_, QStringLiteral("Permissions"));
    tabs_->addTab(buildAboutTab(), QStringLiteral("About"));
    layout->addWidget(tabs_);
    refreshSymbols();

    connect(&store_, &SettingsStore::hotkeyChanged, this,
            [this](const HotkeyCombo &combo) { recorder_->display(combo); });
    connect(&store_, &SettingsStore::tabOrderChanged, this, [this](TabOrder order) {
        const QSignalBlocker blocker(tabOrder_);
        tabOrder_->setCurrentIndex(int(order));
    });
    connect(&store_, &SettingsStore::launchAtLoginChanged, this, [this](bool enabled) {
        const QSignalBlocker blocker(launchAtLogin_);
        launchAtLogin_->setChecked(enabled);
    });
}

void SettingsView::setPermissionsPage(QWidget *page)
{
    const bool wasCurrent = tabs_->currentIndex() == permissionsTab;
    QWidget *previous = permissionsPage_;
    permissionsPage_ = page;
    tabs_->removeTab(permissionsTab);
    tabs_->insertTab(permissionsTab, page, QStringLiteral("Permissions"));
    tabs_->setTabIcon(permissionsTab, tabSymbol(QStringLiteral("lock.shield"), palette()));
    if (wasCurrent)
        tabs_->setCurrentIndex(permissionsTab);
    if (previous != page)
        delete previous;
}

void SettingsView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        refreshSymbols();
    QWidget::changeEvent(event);
}

void SettingsView::refreshSymbols()
{
    const QPalette &colors = palette();
    tabs_->setTabIcon(generalTab, tabSymbol(QStringLiteral("gearshape"), colors));
    tabs_->setTabIcon(permissionsTab, tabSymbol(QStringLiteral("lock.shield"), colors));
    tabs_->setTabIcon(aboutTab, tabSymbol(QStringLiteral("info.circle"), colors));
    if (aboutSymbol_) {
        const qreal ratio = devicePixelRatioF();
        aboutSymbol_->setPixmap(SymbolIcons::tinted(QStringLiteral("magnifyingglass.circle.fill"),
                                                    QSize(aboutSymbolSize, aboutSymbolSize),
                                                    colors.color(QPalette::Highlight), ratio));
    }
}

QWidget *SettingsView::buildGeneralTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);

    // The section's header in bold above its frame, as the desktop's own settings show them.
    auto *header = new QLabel(QStringLiteral("Global shortcut"), page);
    QFont headline = header->font();
    headline.setBold(true);
    header->setFont(headline);
    layout->addWidget(header);
    layout->addSpacing(-8);
    auto *shortcutSection = new QGroupBox(page);
    auto *sectionLayout = new QVBoxLayout(shortcutSection);
    sectionLayout->setSpacing(8);
    auto *row = new QHBoxLayout;
    auto *shortcutLabel = new QLabel(QStringLiteral("Shortcut:"), shortcutSection);
    shortcutLabel->setFixedWidth(labelColumnWidth);
    shortcutLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    recorder_ = new HotkeyRecorder(shortcutSection);
    recorder_->setFixedSize(recorderWidth, recorderHeight);
    recorder_->display(store_.hotkey());
    shortcutLabel->setBuddy(recorder_);
    resetButton_ = new QPushButton(QStringLiteral("Reset"), shortcutSection);
    resetButton_->setAutoDefault(false);
    row->addWidget(shortcutLabel, 0, Qt::AlignVCenter);
    row->addWidget(recorder_, 0, Qt::AlignVCenter);
    row->addWidget(resetButton_, 0, Qt::AlignVCenter);
    row->addStretch();
    sectionLayout->addLayout(row);
    shortcutCaption_ = SettingsText::secondary(
        QStringLiteral("Press this combination from anywhere to open tab search."), 0.9,
        SettingsText::Wrap::yes, shortcutSection);
    shortcutCaption_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sectionLayout->addWidget(shortcutCaption_);
    // The line for a compositor's configuration, whole on its own row, and what can be done
    // with it.
    configurationLine_ = new QLabel(shortcutSection);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF() * 0.9);
    configurationLine_->setFont(mono);
    configurationLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    configurationLine_->setVisible(false);
    sectionLayout->addWidget(configurationLine_);
    auto *actions = new QHBoxLayout;
    copyLineButton_ = new QPushButton(QStringLiteral("Copy"), shortcutSection);
    copyLineButton_->setAutoDefault(false);
    copyLineButton_->setVisible(false);
    bindButton_ = new QPushButton(shortcutSection);
    bindButton_->setAutoDefault(false);
    bindButton_->setVisible(false);
    actions->addWidget(copyLineButton_);
    actions->addWidget(bindButton_);
    actions->addStretch();
    sectionLayout->addLayout(actions);
    layout->addWidget(shortcutSection);

    // How the panel behaves and when Pelorin runs, in one frame: the shortcut's section keeps
    // the room its explanations need.
    auto *behaviourSection = new QGroupBox(page);
    auto *behaviourLayout = new QVBoxLayout(behaviourSection);
    behaviourLayout->setSpacing(8);
    auto *orderRow = new QHBoxLayout;
    auto *orderLabel = new QLabel(QStringLiteral("Order tabs:"), behaviourSection);
    orderLabel->setFixedWidth(labelColumnWidth);
    orderLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tabOrder_ = new QComboBox(behaviourSection);
    // In the order of TabOrder's cases.
    tabOrder_->addItem(QStringLiteral("as the browsers list them"));
    tabOrder_->addItem(QStringLiteral("most recently used first"));
    tabOrder_->setCurrentIndex(int(store_.tabOrder()));
    orderLabel->setBuddy(tabOrder_);
    orderRow->addWidget(orderLabel, 0, Qt::AlignVCenter);
    orderRow->addWidget(tabOrder_, 0, Qt::AlignVCenter);
    orderRow->addStretch();
    behaviourLayout->addLayout(orderRow);
    launchAtLogin_ = new QCheckBox(QStringLiteral("Launch at login"), behaviourSection);
    launchAtLogin_->setChecked(store_.launchAtLogin());
    behaviourLayout->addWidget(launchAtLogin_);
    layout->addWidget(behaviourSection);
    desktopNote_ = SettingsText::secondary(QString(), 0.9, SettingsText::Wrap::yes, page);
    desktopNote_->setVisible(false);
    layout->addWidget(desktopNote_);
    layout->addStretch();

    recorder_->onCapture = [this](const HotkeyCombo &combo) { storeHotkey(combo); };
    connect(resetButton_, &QPushButton::clicked, this, [this] {
        storeHotkey(resetCombo_);
        if (onReset)
            onReset();
    });
    connect(copyLineButton_, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(configurationLine_->text()); });
    connect(bindButton_, &QPushButton::clicked, this, [this] {
        if (onBindRequested)
            onBindRequested();
    });
    connect(tabOrder_, &QComboBox::activated, this,
            [this](int index) { store_.setTabOrder(TabOrder(index)); });
    // Clicks and the keyboard's toggle only: a change the store reports back is no new choice.
    connect(launchAtLogin_, &QCheckBox::clicked, this,
            [this](bool checked) { store_.setLaunchAtLogin(checked); });
    return page;
}

void SettingsView::showHotkeyState(const HotkeyRoute &route, const HotkeyStatus &status)
{
    using State = HotkeyStatus::State;
    const QString anywhere =
        QStringLiteral("Press this combination from anywhere to open tab search.");
    const QString combination = store_.hotkey().displayString();
    QString caption;
    switch (status.state) {
    case State::live:
        if (!status.detail.isEmpty())
            caption = status.detail + u' ' + anywhere;
        else if (!route.heldText.isEmpty())
            caption = route.heldText + QStringLiteral(". ") + anywhere;
        else
            caption = anywhere;
        break;
    case State::pending:
        caption = status.detail.isEmpty()
                      ? QStringLiteral("Asking %1 for %2…").arg(route.name, combination)
                      : status.detail;
        break;
    case State::refused:
        caption = status.holder.isEmpty()
                      ? QStringLiteral("%1 is taken by another application, or %2 refused it. "
                                       "Choose another combination.")
                            .arg(combination, route.name)
                      : QStringLiteral("%1 is taken by %2. Choose another combination.")
                            .arg(combination, status.holder);
        if (!status.detail.isEmpty() && status.holder.isEmpty())
            caption += u' ' + status.detail;
        break;
    case State::unavailable:
    case State::needsUser:
        caption = status.detail.isEmpty()
                      ? QStringLiteral("This desktop gives Pelorin no global shortcut.")
                      : status.detail;
        break;
    }
    shortcutCaption_->setText(caption);
    const bool usable = route.kind != HotkeyRoute::Kind::none;
    recorder_->setEnabled(usable);
    resetButton_->setEnabled(usable);
    configurationLine_->setText(status.configurationLine);
    configurationLine_->setVisible(!status.configurationLine.isEmpty());
    copyLineButton_->setVisible(!status.configurationLine.isEmpty());
    const bool canBind = route.canBindOnRequest && status.state == State::needsUser;
    bindButton_->setText(route.kind == HotkeyRoute::Kind::desktopKeybinding
                             ? QStringLiteral("Add Shortcut")
                             : QStringLiteral("Bind Now"));
    bindButton_->setVisible(canBind);
}

void SettingsView::setWindowRaiseLimit(const QString &windowRaiseUnavailable)
{
    desktopNote_->setText(windowRaiseUnavailable);
    desktopNote_->setVisible(!windowRaiseUnavailable.isEmpty());
}

QWidget *SettingsView::buildAboutTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addStretch();

    aboutSymbol_ = new QLabel(page);
    aboutSymbol_->setAlignment(Qt::AlignCenter);
    layout->addWidget(aboutSymbol_, 0, Qt::AlignHCenter);

    auto *name = new QLabel(QStringLiteral("Pelorin"), page);
    QFont titleFont = name->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    name->setFont(titleFont);
    layout->addWidget(name, 0, Qt::AlignHCenter);

    versionLabel_ = SettingsText::secondary(AppVersion::full(), 1.0, SettingsText::Wrap::no, page);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(versionLabel_->font().pointSizeF() * 0.85);
    versionLabel_->setFont(mono);
    versionLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    versionLabel_->setCursor(Qt::IBeamCursor);
    layout->addWidget(versionLabel_, 0, Qt::AlignHCenter);

    layout->addWidget(
        SettingsText::secondary(QStringLiteral("Search across all open browser tabs."), 0.92,
                                SettingsText::Wrap::no, page),
        0, Qt::AlignHCenter);
    layout->addSpacing(12);
    QLabel *keys =
        SettingsText::secondary(EmptyStateView::keyHelp(), 0.85, SettingsText::Wrap::no, page);
    keys->setAlignment(Qt::AlignCenter);
    layout->addWidget(keys, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

void SettingsView::storeHotkey(const HotkeyCombo &combo)
{
    // Stored first, registered second: a combination that cannot be registered stays stored and
    // shown.
    store_.setHotkey(combo);
    if (onHotkeyChange_)
        onHotkeyChange_(combo);
}

} // namespace pelorin
