#include "platform/linux/bridge/NativeHostManifest.h"
#include "support/CtlProcess.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiMap>
#include <QTemporaryDir>
#include <QtEndian>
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

QByteArray pinnedKey()
{
    QFile file(QStringLiteral(PELORIN_EXTENSION_MANIFEST));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QByteArray::fromBase64(
        QJsonDocument::fromJson(file.readAll())["key"].toString().toLatin1());
}

// The length-delimited fields of a protobuf message, by field number (varint fields skipped).
QMultiMap<quint64, QByteArray> fieldsOf(const QByteArray &message)
{
    QMultiMap<quint64, QByteArray> fields;
    qsizetype at = 0;
    const auto varint = [&]() -> std::optional<quint64> {
        quint64 value = 0;
        for (int shift = 0; at < message.size() && shift < 64; shift += 7) {
            const auto byte = quint8(message[at++]);
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return value;
        }
        return std::nullopt;
    };
    while (at < message.size()) {
        const std::optional<quint64> tag = varint();
        if (!tag)
            return {};
        if ((*tag & 7) == 0) {
            varint();
            continue;
        }
        const std::optional<quint64> length = varint();
        if ((*tag & 7) != 2 || !length || at + qsizetype(*length) > message.size())
            return {};
        fields.insert(*tag >> 3, message.mid(at, qsizetype(*length)));
        at += qsizetype(*length);
    }
    return fields;
}

// The packed file the build signs: a CRX3 header whose one RSA proof carries the public key the
// manifest pins, and whose signed id is that key's, then the zip archive. (Chromium itself
// accepting it is the installation test's.)
TEST(ExtensionIdentity, ThePackedFileIsSignedWithThePinnedKeyForOurId)
{
    QFile file(QStringLiteral(PELORIN_PACKED_EXTENSION));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray crx = file.readAll();
    ASSERT_GT(crx.size(), 12);
    EXPECT_EQ(crx.left(4), QByteArray("Cr24"));
    EXPECT_EQ(qFromLittleEndian<quint32>(crx.constData() + 4), 3u);
    const quint32 headerSize = qFromLittleEndian<quint32>(crx.constData() + 8);
    ASSERT_LT(qsizetype(12 + headerSize), crx.size());
    const QMultiMap<quint64, QByteArray> header = fieldsOf(crx.mid(12, headerSize));

    const QList<QByteArray> proofs = header.values(2);
    ASSERT_EQ(proofs.size(), 1);
    const QMultiMap<quint64, QByteArray> proof = fieldsOf(proofs.first());
    EXPECT_EQ(proof.value(1), pinnedKey());
    EXPECT_EQ(proof.value(2).size(), 256) << "an RSA-2048 signature";

    const QMultiMap<quint64, QByteArray> signedData = fieldsOf(header.value(10000));
    const QByteArray id =
        QCryptographicHash::hash(pinnedKey(), QCryptographicHash::Sha256).left(16);
    EXPECT_EQ(signedData.value(1), id);
    EXPECT_EQ(crx.mid(qsizetype(12 + headerSize), 2), QByteArray("PK")) << "a zip archive";
}

// The packer tells nothing of the key but the id, and refuses a key the manifest does not pin.
TEST(ExtensionIdentity, ThePackerPrintsOnlyTheIdAndRefusesAnotherKey)
{
    QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("pelorin.crx"));
    const QStringList files{QStringLiteral("manifest.json"), QStringLiteral("service-worker.js")};
    const test::CtlRun packed = test::runProgram(
        QStringLiteral(PELORIN_PYTHON),
        QStringList{QStringLiteral(PELORIN_PACK_CRX), QStringLiteral("--key"),
                    QStringLiteral(PELORIN_SIGNING_KEY), QStringLiteral("--out"), out,
                    QStringLiteral("--print-id"), QStringLiteral(PELORIN_EXTENSION_SOURCE)} +
            files);
    ASSERT_EQ(packed.exitCode, 0) << packed.err.toStdString();
    EXPECT_EQ(packed.out, QByteArray(NativeHostManifest::extensionID) + '\n');
    EXPECT_EQ(packed.err, QByteArray());
    QFile built(QStringLiteral(PELORIN_PACKED_EXTENSION));
    QFile again(out);
    ASSERT_TRUE(built.open(QIODevice::ReadOnly) && again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), built.readAll()) << "the same sources give the same file";

    const QString otherKey = folder.filePath(QStringLiteral("other.pem"));
    ASSERT_EQ(test::runProgram(QStringLiteral("openssl"),
                               {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                QStringLiteral("RSA"), QStringLiteral("-out"), otherKey})
                  .exitCode,
              0);
    const test::CtlRun refused = test::runProgram(
        QStringLiteral(PELORIN_PYTHON),
        QStringList{QStringLiteral(PELORIN_PACK_CRX), QStringLiteral("--key"), otherKey,
                    QStringLiteral("--out"), folder.filePath(QStringLiteral("other.crx")),
                    QStringLiteral(PELORIN_EXTENSION_SOURCE)} +
            files);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains("is not the public half")) << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains("PRIVATE KEY")) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("other.crx"))));
}

} // namespace
} // namespace pelorin
