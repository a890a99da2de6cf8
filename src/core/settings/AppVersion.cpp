#include "core/settings/AppVersion.h"

#include "BuildInfo.h"

namespace pelorin::AppVersion {

namespace {

QString text(const QVariantMap &info, const char *key, const QString &fallback)
{
    const QVariant value = info.value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

} // namespace

QVariantMap infoDictionary()
{
    QVariantMap info;
    for (const auto &[key, value] : buildinfo::infoEntries)
        info.insert(QString::fromLatin1(key), QString::fromUtf8(value));
    return info;
}

QString marketing(const QVariantMap &info)
{
    return text(info, "CFBundleShortVersionString", QStringLiteral("?"));
}

QString build(const QVariantMap &info)
{
    return text(info, "CFBundleVersion", QStringLiteral("?"));
}

QString commitHash(const QVariantMap &info)
{
    return text(info, "PelorinCommitHash", QStringLiteral("dev"));
}

QString shortVersion(const QVariantMap &info)
{
    return marketing(info) + u'.' + commitHash(info);
}

QString full(const QVariantMap &info)
{
    return QStringLiteral("Version %1 (build %2) \u00B7 Release")
        .arg(shortVersion(info), build(info));
}

} // namespace pelorin::AppVersion
