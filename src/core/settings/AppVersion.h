#pragma once

#include <QString>
#include <QVariantMap>

namespace pelorin {

// The version texts, computed from the build's Info map on every call. A missing key, or a value
// that is not text, gives the fallback ("?" for the versions, "dev" for the commit hash).
namespace AppVersion {

// "CFBundleShortVersionString", "CFBundleVersion" and "PelorinCommitHash" of this build.
QVariantMap infoDictionary();

QString marketing(const QVariantMap &info = infoDictionary());
QString build(const QVariantMap &info = infoDictionary());
QString commitHash(const QVariantMap &info = infoDictionary());
// 1.4.9f2c1e0
QString shortVersion(const QVariantMap &info = infoDictionary());
// Version 1.4.9f2c1e0 (build 57) · Release
QString full(const QVariantMap &info = infoDictionary());

} // namespace AppVersion

} // namespace pelorin
