/*
 * Converts between the text that gsettings prints and accepts and plain strings, without running a
 * process itself. A small cursor parser reads one string or an array of strings and fails as a
 * whole on anything else, so a caller gets a complete value or nothing. The path list functions
 * build on it: a list is parsed, changed as a copy and printed again in full. Accelerators are
 * compared in a normalised form, because one combination can be spelled in several ways.
 */
#include "platform/linux/wayland/GnomeCustomKeybindings.h"

#include <QSet>
#include <algorithm>

namespace pelorin::GnomeCustomKeybindings {

namespace {

// Reads the GVariant text forms gsettings prints for strings and arrays of strings.
class GVariantText {
public:
    // The parser keeps a reference to the text, not a copy, so the string must outlive it;
    // parseStrings creates and uses it within one expression.
    explicit GVariantText(const QString &text)
        : text_(text)
    {
    }

    // A bare string comes back as a list of one, so 'a' and ['a'] read alike. Text left over after
    // the value makes the whole parse fail.
    std::optional<QStringList> strings()
    {
        skipSpace();
        // A type annotation, as on an empty array: "@as []".
        if (peek() == u'@') {
            while (position_ < text_.size() && !text_[position_].isSpace())
                ++position_;
            skipSpace();
        }
        QStringList found;
        if (peek() == u'[') {
            ++position_;
            skipSpace();
            bool first = true;
            // At the end of the text peek() gives a null character, which is neither a bracket, a
            // comma nor a quote. An unclosed array therefore fails inside the loop instead of
            // running on.
            while (peek() != u']') {
                if (!first) {
                    if (peek() != u',')
                        return std::nullopt;
                    ++position_;
                    skipSpace();
                }
                first = false;
                // An element must follow each comma, so ['a',] is refused.
                const std::optional<QString> element = string();
                if (!element)
                    return std::nullopt;
                found << *element;
                skipSpace();
            }
            ++position_;
        } else {
            const std::optional<QString> single = string();
            if (!single)
                return std::nullopt;
            found << *single;
        }
        skipSpace();
        if (position_ != text_.size())
            return std::nullopt;
        return found;
    }

private:
    QChar peek() const { return position_ < text_.size() ? text_[position_] : QChar(); }
    void skipSpace()
    {
        while (position_ < text_.size() && text_[position_].isSpace())
            ++position_;
    }

    // Reads one quoted string and leaves the cursor just past its closing quote. Whichever quote
    // mark opens the string must close it; the other kind is an ordinary character inside. Text
    // that ends before the closing quote gives nothing.
    std::optional<QString> string()
    {
        const QChar quote = peek();
        if (quote != u'\'' && quote != u'"')
            return std::nullopt;
        ++position_;
        QString value;
        while (position_ < text_.size()) {
            const QChar c = text_[position_++];
            if (c == quote)
                return value;
            if (c != u'\\') {
                value += c;
                continue;
            }
            if (position_ >= text_.size())
                return std::nullopt;
            const QChar escaped = text_[position_++];
            switch (escaped.unicode()) {
            case 'n':
                value += u'\n';
                break;
            case 't':
                value += u'\t';
                break;
            case 'r':
                value += u'\r';
                break;
            case 'f':
                value += u'\f';
                break;
            case 'v':
                value += u'\v';
                break;
            case 'b':
                value += u'\b';
                break;
            case 'a':
                value += u'\a';
                break;
            case 'u':
            case 'U': {
                const int digits = escaped == u'u' ? 4 : 8;
                bool ok = false;
                const uint code = text_.mid(position_, digits).toUInt(&ok, 16);
                if (!ok || position_ + digits > text_.size() || code > 0x10FFFF)
                    return std::nullopt;
                const char32_t character = code;
                // A code above 0xFFFF needs two UTF-16 units, so it cannot be appended as a single
                // QChar.
                value += QString::fromUcs4(&character, 1);
                position_ += digits;
                break;
            }
            default:
                value += escaped;
            }
        }
        return std::nullopt;
    }

    const QString &text_;
    qsizetype position_ = 0;
};

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// A settings folder of plain ASCII: "/org/…/custom0/".
bool isPlainFolderPath(const QString &path)
{
    // The length check refuses a lone "/", which both starts and ends with a slash.
    if (path.size() < 2 || !path.startsWith(u'/') || !path.endsWith(u'/') || path.contains(u"//"))
        return false;
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                             (u >= '0' && u <= '9') || u == '_' || u == '-' || u == '.' || u == '/';
        if (!allowed)
            return false;
    }
    // Dots may be part of a name, as in "/a/b.c/", but may not form a whole component.
    return !path.contains(u"/./") && !path.contains(u"/../");
}

// Spellings are already normalised here. Keeping the modifiers in a set makes their order and
// repetition irrelevant to a comparison.
struct Accelerator {
    QSet<QString> modifiers;
    QString key;
};

// GTK's accelerator syntax: modifiers in angle brackets, any case and several spellings, then
// the key's name.
std::optional<Accelerator> parseAccelerator(const QString &text)
{
    Accelerator parsed;
    qsizetype position = 0;
    while (position < text.size() && text[position] == u'<') {
        const qsizetype end = text.indexOf(u'>', position);
        if (end < 0)
            return std::nullopt;
        QString modifier = text.mid(position + 1, end - position - 1).toLower();
        if (modifier == u"primary" || modifier == u"ctrl" || modifier == u"ctl")
            modifier = QStringLiteral("control");
        else if (modifier == u"mod1")
            modifier = QStringLiteral("alt");
        else if (modifier == u"mod4")
            modifier = QStringLiteral("super");
        else if (modifier == u"shft")
            modifier = QStringLiteral("shift");
        // A modifier with no alias above is kept in lower case, so it still has to be matched by
        // the same name on the other side.
        parsed.modifiers.insert(modifier);
        position = end + 1;
    }
    parsed.key = text.mid(position).trimmed().toLower();
    // Modifiers without a key, such as "<Super>", and the word "disabled" count as no accelerator.
    if (parsed.key.isEmpty() || parsed.key == u"disabled")
        return std::nullopt;
    return parsed;
}

} // namespace

QStringList builtInSchemas()
{
    return {QStringLiteral("org.gnome.desktop.wm.keybindings"),
            QStringLiteral("org.gnome.shell.keybindings"),
            QStringLiteral("org.gnome.mutter.keybindings"),
            QStringLiteral("org.gnome.mutter.wayland.keybindings"), QLatin1String(listSchema)};
}

QString printString(const QString &text)
{
    QString printed = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'\'')
            printed += u'\\' + QString(c);
        else if (isControl(c))
            printed += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            printed += c;
    }
    return printed + u'\'';
}

std::optional<QStringList> parseStrings(const QString &text)
{
    return GVariantText(text).strings();
}

std::optional<QStringList> parsePathList(const QString &text)
{
    const QString trimmed = text.trimmed();
    // parseStrings also accepts a bare string, which is no list, so the opening character is
    // checked first. "@" lets the annotated empty array through.
    if (!trimmed.startsWith(u'[') && !trimmed.startsWith(u'@'))
        return std::nullopt;
    std::optional<QStringList> paths = parseStrings(trimmed);
    if (!paths)
        return std::nullopt;
    for (const QString &path : *paths) {
        if (!isPlainFolderPath(path))
            return std::nullopt;
    }
    return paths;
}

QString printPathList(const QStringList &paths)
{
    // An empty array has no element to tell its type from, so the type is written out.
    if (paths.isEmpty())
        return QStringLiteral("@as []");
    QStringList printed;
    for (const QString &path : paths)
        printed << printString(path);
    return u'[' + printed.join(QStringLiteral(", ")) + u']';
}

QStringList withPath(QStringList paths, const QString &path)
{
    if (!paths.contains(path))
        paths << path;
    return paths;
}

QStringList withoutPath(QStringList paths, const QString &path)
{
    paths.removeAll(path);
    return paths;
}

std::optional<QString> toggleCommand(const QString &programPath)
{
    if (!programPath.startsWith(u'/') ||
        std::any_of(programPath.cbegin(), programPath.cend(), [](QChar c) { return isControl(c); }))
        return std::nullopt;
    // Inside single quotes nothing is special; a quote ends them, so it is written as '\''.
    QString quoted = programPath;
    // With the path /opt/it's/pelorin the result is '/opt/it'\''s/pelorin' --toggle: the first
    // inner quote closes the word, \' adds a literal quote, and the next one reopens it.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + QStringLiteral("' --toggle");
}

bool sameAccelerator(const QString &first, const QString &second)
{
    const std::optional<Accelerator> a = parseAccelerator(first);
    const std::optional<Accelerator> b = parseAccelerator(second);
    // Both sides must parse, so two empty bindings are not equal. "<Primary><Alt>space" and
    // "<Control><Alt>Space" both become {control, alt} with the key "space" and match.
    return a && b && a->key == b->key && a->modifiers == b->modifiers;
}

QList<Setting> parseListing(const QString &output)
{
    QList<Setting> settings;
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
        // Only the first two spaces separate fields, because the value may hold spaces itself:
        // "a.b key ['x', 'y']" gives a.b, key and ['x', 'y']. A line with fewer than two spaces is
        // skipped.
        const qsizetype afterSchema = line.indexOf(u' ');
        const qsizetype afterKey = afterSchema < 0 ? -1 : line.indexOf(u' ', afterSchema + 1);
        if (afterKey < 0)
            continue;
        settings << Setting{line.left(afterSchema),
                            line.mid(afterSchema + 1, afterKey - afterSchema - 1),
                            line.mid(afterKey + 1)};
    }
    return settings;
}

} // namespace pelorin::GnomeCustomKeybindings
