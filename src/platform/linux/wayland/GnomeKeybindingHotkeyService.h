#pragma once

#include "core/host/HotkeyService.h"

#include <QMap>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace pelorin {

// The global shortcut on GNOME without the GlobalShortcuts portal (GNOME 43 has none, and GNOME
// Shell grabs keys for no other program): one custom shortcut of ours in GNOME's keyboard
// settings, which gsd-media-keys runs as `pelorin --toggle`. It is live as soon as it is written.
//
// The user's consent comes first: until our entry exists, a registration only reports
// `needsUser`, and bindOnRequest() writes it. Once written, registrations update it. We write
// one entry at a path of our own and add that path to GNOME's list; the user's entries and
// their order are never touched. Unregistering leaves the entry (the app unregisters while
// recording a combination and on quit, and the shortcut must outlive a restart);
// removeBinding() takes it out.
//
// Settings are read and written with `gsettings` (so that GSETTINGS_BACKEND is honoured), one
// process at a time, each with a deadline; the main thread never waits for one. Main thread
// only.
class GnomeKeybindingHotkeyService final : public QObject, public HotkeyService {
    Q_OBJECT

public:
    static constexpr int commandMilliseconds = 5'000;

    // `programPath`: the running pelorin's absolute path, which the shortcut runs.
    // `environment`: what gsettings runs with (its PATH finds gsettings).
    explicit GnomeKeybindingHotkeyService(
        QString programPath,
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
        QObject *parent = nullptr);
    ~GnomeKeybindingHotkeyService() override;

    // A press arrives as a new `pelorin --toggle` process, which hands it to the running copy
    // through its single-instance socket: the handlers installed here are never called.
    std::optional<HotkeyHandlerRef> installPressedHandler(PressedHandler handler) override;
    void removeHandler(HotkeyHandlerRef handler) override;
    // Nothing for a key GNOME's accelerators have no name for.
    std::optional<HotkeyRef> registerHotkey(quint32 keyCode, quint32 carbonModifiers,
                                            HotkeyIdentifier identifier) override;
    // The entry stays, with its binding.
    void unregisterHotkey(HotkeyRef hotkey) override;
    HotkeyRoute route() const override;
    HotkeyStatus status(HotkeyRef hotkey) const override;
    void setStatusHandler(StatusHandler handler) override;
    void bindOnRequest(HotkeyRef hotkey) override;
    void forgetBinding() override { removeBinding(); }

    // Takes our entry out of GNOME's list and resets it, leaving every other entry as it was
    // ("Reset", uninstalling). bindingRemoved() tells the outcome; registrations then need the
    // user again.
    void removeBinding();

signals:
    void bindingRemoved(bool removed, const QString &error);

private:
    struct Registration {
        QString accelerator;
        HotkeyStatus status;
    };
    struct Result {
        bool ok = false;
        QString output;
        QString error;
    };
    // Where GNOME's custom shortcuts stand, as read before each change.
    struct Entries {
        QStringList paths;
        bool ours = false;
        QMap<QString, QString> ourValues; // key → value, as our entry's keys hold them now
    };
    // Who holds a combination already, and the user's words for it.
    struct Holder {
        QString name;
        QString detail;
    };
    using Step = std::function<void(std::function<void()> done)>;

    void enqueue(Step step);
    void runNext();
    void gsettings(const QStringList &arguments, std::function<void(const Result &)> then);
    void readEntries(std::function<void(const std::optional<Entries> &, const QString &)> then);
    void findHolder(const QString &accelerator, const QStringList &paths,
                    std::function<void(const std::optional<Holder> &holder)> then);
    void findBuiltInHolder(const QString &accelerator, QStringList schemas,
                           std::function<void(const std::optional<Holder> &holder)> then);
    void writeEntry(const QString &accelerator, const Entries &entries,
                    std::function<void(const QString &error)> then);
    // Each `gsettings` command line in turn; stops at the first that fails.
    void writeInTurn(QList<QStringList> writes, std::function<void(const QString &error)> then);
    void setStatus(HotkeyRef hotkey, HotkeyStatus status);
    // Registration, or binding on request: reads, checks the combination, writes when allowed.
    void bind(HotkeyRef hotkey, bool consented);
    void bindUnlessHeld(HotkeyRef hotkey, bool consented, const QString &accelerator,
                        const Entries &entries, std::function<void()> done);
    void finishWriting(HotkeyRef hotkey, const QString &accelerator, const QString &error);

    QString programPath_;
    QProcessEnvironment environment_;
    QString gsettingsProgram_;
    std::optional<QString> command_;
    std::map<HotkeyHandlerRef, PressedHandler> handlers_;
    std::map<HotkeyRef, Registration> registrations_;
    StatusHandler statusHandler_;
    quint64 nextReference_ = 1;
    std::deque<Step> steps_;
    bool running_ = false;
};

} // namespace pelorin
