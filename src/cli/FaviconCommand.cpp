/*
 * Looks up the favicon for one URL in the profiles of a named browser and reports its size and
 * format; the image itself is saved only when --out names a file. The checks run in order:
 * arguments, browser name, URL host, then the lookup. A wrong command line or browser name ends
 * with exitUsage, while a URL without a usable host, a missing icon or a failed write ends with
 * exitFailure. The report is built last, so a failed write prints no success.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "core/browsers/FaviconService.h"

#include <QFile>
#include <QJsonObject>
#include <QSaveFile>

namespace pelorin::cli {

namespace {

// The image format named by the bytes' signature.
QString imageType(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (bytes.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("gif");
    // The length is given because the signature begins with a zero byte: read as a C string it
    // would be empty, and an empty prefix matches whatever the bytes are.
    if (bytes.startsWith(QByteArray("\x00\x00\x01\x00", 4)))
        return QStringLiteral("ico");
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are skipped.
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    if (bytes.left(256).contains("<svg"))
        return QStringLiteral("svg");
    return QStringLiteral("unknown");
}

std::optional<QByteArray> await(QFuture<std::optional<QByteArray>> future)
{
    future.waitForFinished();
    return future.result();
}

} // namespace

CommandResult runFavicon(LinuxServices &services, const QStringList &arguments)
{
    Arguments args(QStringLiteral("favicon"));
    args.parser().addOption({QStringLiteral("browser"),
                             QStringLiteral("The browser whose profiles to search."),
                             QStringLiteral("RAW")});
    args.parser().addOption({QStringLiteral("out"), QStringLiteral("Write the image to FILE."),
                             QStringLiteral("FILE")});
    if (const auto error = args.parse(arguments, 1, 1))
        return CommandResult::failure(exitUsage, *error);
    const QString rawValue = args.parser().value(QStringLiteral("browser"));
    const std::optional<BrowserKind> browser = BrowserKind::fromRawValue(rawValue);
    if (!browser) {
        return CommandResult::failure(
            exitUsage, QStringLiteral("favicon: unknown browser “%1” (see pelorin-ctl browsers)")
                           .arg(rawValue));
    }
    const QString url = args.positional().first();
    const std::optional<QString> host = FaviconService::host(url);
    if (!host) {
        return CommandResult::failure(
            exitFailure,
            QStringLiteral("favicon: “%1” is not an http or https URL with a host").arg(url));
    }

    Tab tab;
    tab.browser = *browser;
    tab.url = url;
    const std::optional<QByteArray> bytes = await(services.faviconService().favicon(tab));
    if (!bytes) {
        return CommandResult::failure(
            exitFailure,
            QStringLiteral("favicon: no favicon for %1 in %2").arg(*host, browser->displayName()));
    }

    const QString outPath = args.parser().value(QStringLiteral("out"));
    // An --out that is absent or empty gives an empty value here, and both mean that nothing is
    // written.
    if (!outPath.isEmpty()) {
        QSaveFile file(outPath);
        // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
        // short write or a full disk leaves an existing file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() ||
            !file.commit()) {
            return CommandResult::failure(
                exitFailure,
                QStringLiteral("favicon: cannot write %1: %2").arg(outPath, file.errorString()));
        }
    }
    const QString type = imageType(*bytes);
    if (args.json()) {
        return CommandResult::success(toJsonText(QJsonDocument(QJsonObject{
            {QStringLiteral("host"), *host},
            {QStringLiteral("rawValue"), browser->rawValue()},
            {QStringLiteral("byteCount"), bytes->size()},
            {QStringLiteral("imageType"), type},
        })));
    }
    return CommandResult::success(
        QStringLiteral("%1 bytes, %2\n").arg(bytes->size()).arg(type).toUtf8());
}

} // namespace pelorin::cli
