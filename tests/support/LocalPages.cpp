#include "support/LocalPages.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace pelorin::test {

LocalPages::~LocalPages()
{
    server_.kill();
    server_.waitForFinished(5'000);
}

bool LocalPages::start()
{
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start(QStringLiteral("python3"),
                  {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                   QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                   QStringLiteral("--directory"), folder_.path()});
    const QRegularExpression serving(QStringLiteral("port (\\d+)"));
    const QDeadlineTimer deadline(30'000);
    QByteArray said;
    while (!deadline.hasExpired() && server_.waitForReadyRead(int(deadline.remainingTime()))) {
        said += server_.readAll();
        const QRegularExpressionMatch match = serving.match(QString::fromUtf8(said));
        if (match.hasMatch()) {
            port_ = match.captured(1).toInt();
            return true;
        }
    }
    return false;
}

QString LocalPages::page(const QString &title, const QString &icon)
{
    const QString name = QStringLiteral("p%1.html").arg(++pages_);
    QByteArray html =
        "<!doctype html><meta charset=\"utf-8\"><title>" + title.toUtf8() + "</title>";
    if (!icon.isEmpty())
        html += "<link rel=\"icon\" href=\"" + icon.toUtf8() + "\">";
    return serve(name, html) ? QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(name)
                             : QString();
}

bool LocalPages::serve(const QString &name, const QByteArray &contents)
{
    QFile file(QDir(folder_.path()).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace pelorin::test
