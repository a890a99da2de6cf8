/*
 * Turns starting at login on and off by writing, inspecting and deleting one desktop entry at
 * entryPath_. Registration picks the program, has entryContents build the whole text in memory,
 * and only then touches the disk, so a path that cannot be quoted leaves an existing entry as it
 * was. The file itself is the only record of the state: status() looks at it afresh on each call.
 */
#include "platform/linux/desktop/LinuxLoginItems.h"

#include "platform/linux/desktop/DesktopEntry.h"
#include "platform/linux/desktop/Installation.h"
#include "platform/linux/desktop/XdgPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace pelorin {

namespace {

// The program as one quoted Exec argument: inside double quotes ", `, $ and \ are escaped with a
// backslash, then every backslash is doubled for the string value, and % is doubled for the field
// codes. The path therefore stays one literal argument whatever characters it holds.
std::optional<QString> quotedExecArgument(const QString &path)
{
    QString quoted;
    for (const QChar c : path) {
        // A line break inside the path would end the Exec line early, so control characters refuse
        // the whole path instead of being dropped.
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
        // One backslash becomes two by escaping and four by doubling; a quote, backtick or dollar
        // sign gets two backslashes in front.
        if (c == u'\\')
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\") + c;
        else if (c == u'%')
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return u'"' + quoted + u'"';
}

} // namespace

LinuxLoginItems::LinuxLoginItems()
    : LinuxLoginItems(defaultEntryPath(), QString())
{
}

LinuxLoginItems::LinuxLoginItems(QString entryPath, QString executable)
    : entryPath_(std::move(entryPath))
    , executable_(std::move(executable))
{
}

QString LinuxLoginItems::defaultEntryPath()
{
    return QDir(XdgPaths::configHome()).filePath(QStringLiteral("autostart/pelorin.desktop"));
}

std::optional<QByteArray> LinuxLoginItems::entryContents(const QString &executable)
{
    const std::optional<QString> exec = quotedExecArgument(executable);
    if (!exec)
        return std::nullopt;
    // arg() does not scan the text it inserts, so a path containing "%1" (by now "%%1") is not
    // substituted a second time.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Pelorin\n"
                          "Comment=Find and switch to open browser tabs\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(*exec)
        .toUtf8();
}

LoginItemStatus LinuxLoginItems::status() const
{
    if (!QFileInfo(entryPath_).isFile())
        return LoginItemStatus::notRegistered;
    // An entry that exists but cannot be loaded counts as enabled; only the exact lower-case value
    // "true" hides it.
    const std::optional<DesktopEntry> entry = DesktopEntry::load(entryPath_);
    const bool hidden = entry && entry->value(QStringLiteral("Hidden")) == u"true";
    return hidden ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
}

bool LinuxLoginItems::registerApplication()
{
    const QString executable = executable_.isEmpty()
                                   ? Installation::ofRunningProgram().programToStartAtLogin()
                                   : executable_;
    const std::optional<QByteArray> contents = entryContents(executable);
    if (!contents || !QDir().mkpath(QFileInfo(entryPath_).path()))
        return false;
    QSaveFile file(entryPath_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result needs no check here: QSaveFile remembers a failed write, and commit() then
    // returns false and leaves the old entry in place.
    file.write(*contents);
    return file.commit();
}

bool LinuxLoginItems::unregisterApplication()
{
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too and the
    // link itself gets removed. An entry that is already absent counts as success.
    if (!QFileInfo::exists(entryPath_) && !QFileInfo(entryPath_).isSymLink())
        return true;
    return QFile::remove(entryPath_);
}

} // namespace pelorin
