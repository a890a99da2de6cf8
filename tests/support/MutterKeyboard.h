#pragma once

#include <QDBusConnection>
#include <QString>
#include <QtGlobal>

namespace pelorin::test {

// A keyboard of mutter's (GNOME Shell's) remote desktop, on the compositor's session bus: keys
// typed through it reach the focused window as a user's would, and the shell's own key bindings
// see them. The session lives as long as the object (or the connection). Blocking calls with
// deadlines: for tests only.
class MutterKeyboard {
public:
    // X11 key symbols of the keys tests press.
    static constexpr quint32 returnKey = 0xff0d;
    static constexpr quint32 escapeKey = 0xff1b;
    static constexpr quint32 shiftKey = 0xffe1;
    static constexpr quint32 controlKey = 0xffe3;
    static constexpr quint32 altKey = 0xffe9;
    static constexpr quint32 superKey = 0xffeb;

    explicit MutterKeyboard(QDBusConnection bus);
    ~MutterKeyboard();
    MutterKeyboard(const MutterKeyboard &) = delete;
    MutterKeyboard &operator=(const MutterKeyboard &) = delete;

    // Opens the remote desktop session and wakes its keyboard, or false (see errorString()).
    bool start();

    // Each character pressed and released in turn.
    bool type(const QString &text);
    // `keysym` pressed and released.
    bool press(quint32 keysym);
    // The keys of `modifiers` held down, `keysym` pressed and released, the modifiers let go: a
    // shortcut.
    bool pressCombination(const QList<quint32> &modifiers, quint32 keysym);

    QString errorString() const { return error_; }

private:
    bool notify(quint32 keysym, bool pressed);

    QDBusConnection bus_;
    QString session_;
    QString error_;
};

} // namespace pelorin::test
