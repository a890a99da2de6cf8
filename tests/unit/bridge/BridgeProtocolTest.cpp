#include "platform/linux/bridge/BridgeProtocol.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

QString serviceWorker()
{
    QFile file(QStringLiteral(PELORIN_EXTENSION_SOURCE "/service-worker.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The names of the entries of the extension's ANSWERS table: the lines indented by two spaces
// between its opening line and the first line that closes an object at the left margin.
QStringList answeredByTheExtension(const QString &source)
{
    const QStringList lines = source.split(u'\n');
    const qsizetype start = lines.indexOf(QStringLiteral("const ANSWERS = {"));
    if (start < 0) {
        ADD_FAILURE() << "no ANSWERS table in the service worker";
        return {};
    }
    static const QRegularExpression entry(QStringLiteral("^  ([A-Za-z_$][\\w$]*)\\s*:"));
    QStringList names;
    for (qsizetype i = start + 1; i < lines.size() && !lines[i].startsWith(u'}'); ++i) {
        const QRegularExpressionMatch match = entry.match(lines[i]);
        if (match.hasMatch())
            names << match.captured(1);
    }
    return names;
}

QStringList forwardedByTheHost()
{
    QStringList names;
    for (const BridgeProtocol::Request &request : BridgeProtocol::requests) {
        if (request.answeredBy == BridgeProtocol::Answerer::browser)
            names << request.type;
    }
    return names;
}

// The host forwards a request only when the extension has an answer for it, and the extension
// answers nothing the host would not let through.
TEST(BridgeProtocol, TheExtensionAnswersExactlyTheRequestsTheHostForwards)
{
    QStringList extension = answeredByTheExtension(serviceWorker());
    QStringList host = forwardedByTheHost();
    ASSERT_FALSE(host.isEmpty());
    EXPECT_EQ(extension.size(), QSet<QString>(extension.begin(), extension.end()).size())
        << "an entry twice: " << extension.join(u' ').toStdString();
    extension.sort();
    host.sort();
    EXPECT_EQ(extension, host) << "extension: " << extension.join(u' ').toStdString()
                               << "\nhost: " << host.join(u' ').toStdString();
}

TEST(BridgeProtocol, TheExtensionKnowsTheHostsGreeting)
{
    const QString source = serviceWorker();
    EXPECT_TRUE(source.contains(QStringLiteral("const HOST_GREETING = \"%1\";")
                                    .arg(QLatin1StringView(BridgeProtocol::hello))));
    EXPECT_EQ(BridgeProtocol::find(QString(BridgeProtocol::hello)), nullptr)
        << "the greeting goes to the browser only; a client may not send it";
}

TEST(BridgeProtocol, TypesAreFoundByTheirExactName)
{
    for (const BridgeProtocol::Request &request : BridgeProtocol::requests) {
        const BridgeProtocol::Request *found = BridgeProtocol::find(QString(request.type));
        ASSERT_NE(found, nullptr) << request.type.data();
        EXPECT_EQ(found->type, request.type);
    }
    for (const char *unknown : {"", "Windows", "windows ", "hello"})
        EXPECT_EQ(BridgeProtocol::find(QString::fromLatin1(unknown)), nullptr) << unknown;
}

} // namespace
} // namespace pelorin
