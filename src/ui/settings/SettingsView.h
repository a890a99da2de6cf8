#pragma once

#include "core/host/HotkeyService.h"
#include "core/hotkey/HotkeyCombo.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace pelorin {

class HotkeyRecorder;
class SettingsStore;

// The settings window's content: tabs General, Permissions and About. It edits the store
// directly and holds no state of its own; a new hotkey combination is stored first and then
// handed to `onHotkeyChange`, which registers it.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int viewWidth = 520;
    static constexpr int viewHeight = 380;

    enum Tab { generalTab = 0, permissionsTab = 1, aboutTab = 2 };

    // `resetCombo` is what "Reset" stores: the platform's default combination.
    SettingsView(SettingsStore &store, std::function<void(const HotkeyCombo &)> onHotkeyChange,
                 const HotkeyCombo &resetCombo, QWidget *parent = nullptr);

    // Puts the permissions page into its tab, replacing the placeholder or an earlier page; the
    // view takes ownership.
    void setPermissionsPage(QWidget *page);
    QWidget *permissionsPage() const { return permissionsPage_; }

    // How the desktop holds the shortcut, in the caption under the recorder: live and by whom,
    // still asked, refused and by whom, or what the user has to do — with the exact line for a
    // compositor's configuration and its Copy button, and the button that lets the route bind it
    // (`onBindRequested`) where it can.
    void showHotkeyState(const HotkeyRoute &route, const HotkeyStatus &status);
    std::function<void()> onBindRequested;
    // "Reset" stored the default combination; the desktop's binding of ours may go too.
    std::function<void()> onReset;
    // What this desktop does not let Pelorin do with the browser's window, in the user's words;
    // an empty text: it can.
    void setWindowRaiseLimit(const QString &windowRaiseUnavailable);

    QTabWidget &tabs() const { return *tabs_; }
    HotkeyRecorder &recorder() const { return *recorder_; }
    QPushButton &resetButton() const { return *resetButton_; }
    QCheckBox &launchAtLoginBox() const { return *launchAtLogin_; }
    QComboBox &tabOrderBox() const { return *tabOrder_; }
    QLabel &versionLabel() const { return *versionLabel_; }
    QLabel &shortcutCaption() const { return *shortcutCaption_; }
    QLabel &desktopNote() const { return *desktopNote_; }
    QLabel &configurationLine() const { return *configurationLine_; }
    QPushButton &copyLineButton() const { return *copyLineButton_; }
    QPushButton &bindButton() const { return *bindButton_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshSymbols();
    QWidget *buildGeneralTab();
    QWidget *buildAboutTab();
    void storeHotkey(const HotkeyCombo &combo);

    SettingsStore &store_;
    std::function<void(const HotkeyCombo &)> onHotkeyChange_;
    HotkeyCombo resetCombo_;
    QTabWidget *tabs_ = nullptr;
    HotkeyRecorder *recorder_ = nullptr;
    QPushButton *resetButton_ = nullptr;
    QCheckBox *launchAtLogin_ = nullptr;
    QComboBox *tabOrder_ = nullptr;
    QLabel *shortcutCaption_ = nullptr;
    QLabel *desktopNote_ = nullptr;
    QLabel *configurationLine_ = nullptr;
    QPushButton *copyLineButton_ = nullptr;
    QPushButton *bindButton_ = nullptr;
    QWidget *permissionsPage_ = nullptr;
    QLabel *aboutSymbol_ = nullptr;
    QLabel *versionLabel_ = nullptr;
};

} // namespace pelorin
