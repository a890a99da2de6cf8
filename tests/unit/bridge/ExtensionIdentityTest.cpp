#include "platform/linux/bridge/NativeHostManifest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// A browser names an unpacked extension after its public key: the first 32 hex digits of the
// key's SHA-256, with 0-f written as a-p.
TEST(ExtensionIdentity, PinnedKeyGivesTheIdTheHostManifestAllows)
{
    QFile file(QStringLiteral(PELORIN_EXTENSION_MANIFEST));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(manifest.value("manifest_version").toInt(), 3);
    const QByteArray key = QByteArray::fromBase64(manifest.value("key").toString().toLatin1());
    ASSERT_FALSE(key.isEmpty());

    QByteArray id = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    for (char &c : id)
        c = char('a' + (c <= '9' ? c - '0' : c - 'a' + 10));
    EXPECT_EQ(id, QByteArray(NativeHostManifest::extensionID));

    const QJsonObject host =
        QJsonDocument::fromJson(NativeHostManifest::contents("/opt/pelorin/bin/pelorin-bridge"))
            .object();
    EXPECT_EQ(host.value("name").toString(), QStringLiteral("org.pelorin.bridge"));
    EXPECT_EQ(host.value("type").toString(), QStringLiteral("stdio"));
    EXPECT_EQ(host.value("allowed_origins").toArray(),
              QJsonArray{QStringLiteral("chrome-extension://") + QString::fromLatin1(id) + u'/'});
}

} // namespace
} // namespace pelorin
