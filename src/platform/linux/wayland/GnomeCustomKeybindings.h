#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace pelorin {

// GNOME's custom shortcuts as gsettings reads and writes them: a list of settings paths under
// the media keys schema, each path holding one entry (name, command, binding) that
// gsd-media-keys runs. Values travel as GVariant text, the form `gsettings get` prints and
// `gsettings set` parses.
namespace GnomeCustomKeybindings {

inline constexpr auto listSchema = "org.gnome.settings-daemon.plugins.media-keys";
inline constexpr auto listKey = "custom-keybindings";
inline constexpr auto entrySchema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
// Ours, beside the user's `customN` entries, so that it never collides with one.
inline constexpr auto ourPath =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/pelorin/";

// The schemas whose keys hold GNOME's own shortcuts (window manager, shell, media keys); a
// combination one of them holds never reaches a custom shortcut.
QStringList builtInSchemas();

// The GVariant text of a string: `'it\'s'`.
QString printString(const QString &text);
// A string, or an array of strings, from GVariant text; nothing for any other value.
std::optional<QStringList> parseStrings(const QString &text);

// The list of entry paths from GVariant text ("@as []", "['/a/b/', …]"). Nothing unless it is
// an array of strings, each a plain ASCII settings folder ("/…/"): the list is re-written whole,
// and nothing else may go into it.
std::optional<QStringList> parsePathList(const QString &text);
QString printPathList(const QStringList &paths);
// `paths` with `path` appended unless it is there; the others keep their order.
QStringList withPath(QStringList paths, const QString &path);
QStringList withoutPath(QStringList paths, const QString &path);

// The command that toggles the panel: the program quoted as GLib's shell parser (which
// gsd-media-keys splits commands with) takes a single word, whatever it holds, then
// `--toggle`. Nothing unless the path is absolute and free of control characters.
std::optional<QString> toggleCommand(const QString &programPath);

// Whether two of GNOME's accelerators ("<Primary><Alt>space", "<Control><Alt>Space") name the
// same keys. An empty or unparsable accelerator matches nothing.
bool sameAccelerator(const QString &first, const QString &second);

// One line of `gsettings list-recursively`.
struct Setting {
    QString schema;
    QString key;
    QString value; // GVariant text
};
QList<Setting> parseListing(const QString &output);

} // namespace GnomeCustomKeybindings

} // namespace pelorin
