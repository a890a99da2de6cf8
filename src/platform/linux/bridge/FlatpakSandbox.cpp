#include "platform/linux/bridge/FlatpakSandbox.h"

#include "platform/linux/desktop/SmallFile.h"

#include <QByteArray>
#include <QList>

namespace pelorin {

namespace {

constexpr qsizetype longestAppID = 255;

// The value of `key` in `group`, read as GLib reads a key file (which is how Flatpak and the
// desktop read this one): `[group]` lines open groups, `#` lines are comments, spaces around the
// `=` do not count, and the last of several equal keys wins.
std::optional<QByteArray> keyFileValue(const QByteArray &contents, QByteArrayView group,
                                       QByteArrayView key)
{
    std::optional<QByteArray> value;
    bool inGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inGroup = line.endsWith(']') && line.sliced(1, line.size() - 2) == group;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inGroup || equals < 0 || line.first(equals).trimmed() != key)
            continue;
        value = line.sliced(equals + 1).trimmed();
    }
    return value;
}

} // namespace

bool FlatpakSandbox::isValidAppID(QStringView appID)
{
    if (appID.isEmpty() || appID.size() > longestAppID)
        return false;
    const QList<QStringView> elements = appID.split(u'.');
    if (elements.size() < 3)
        return false;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QStringView element = elements[i];
        if (element.isEmpty() || (element.front() >= u'0' && element.front() <= u'9'))
            return false;
        for (const QChar c : element) {
            const bool letterOrDigit =
                (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
            const bool dash = c == u'-' && i == elements.size() - 1;
            if (!letterOrDigit && c != u'_' && !dash)
                return false;
        }
    }
    return true;
}

FlatpakSandbox FlatpakSandbox::detect(const QString &infoFile,
                                      const QProcessEnvironment &environment)
{
    FlatpakSandbox sandbox;
    // Flatpak writes the file itself at the sandbox's root: a link there is not its.
    const SmallFileRead info = readSmallFile(infoFile, longestInfo, SymbolicLinks::refuse);
    switch (info.status) {
    case SmallFileRead::Status::refused:
        sandbox.inside = true;
        sandbox.problem = info.problem;
        return sandbox;
    case SmallFileRead::Status::read: {
        sandbox.inside = true;
        const std::optional<QByteArray> name = keyFileValue(info.contents, "Application", "name");
        if (!name) {
            sandbox.problem = QStringLiteral("%1 names no application").arg(infoFile);
        } else if (const QString text = QString::fromUtf8(*name); isValidAppID(text)) {
            sandbox.appID = text;
        } else {
            sandbox.problem = QStringLiteral("%1 names no valid application id").arg(infoFile);
        }
        return sandbox;
    }
    case SmallFileRead::Status::absent:
        break;
    }
    if (!environment.contains(QStringLiteral("FLATPAK_ID")))
        return sandbox;
    sandbox.inside = true;
    const QString variable = environment.value(QStringLiteral("FLATPAK_ID"));
    if (isValidAppID(variable))
        sandbox.appID = variable;
    else
        sandbox.problem = QStringLiteral("FLATPAK_ID is no valid application id");
    return sandbox;
}

} // namespace pelorin
