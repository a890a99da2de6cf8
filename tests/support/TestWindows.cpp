#include "support/TestWindows.h"

namespace pelorin::test {

TestWindows::TestWindows(const QProcessEnvironment &environment, const QStringList &titles,
                         const QString &appID)
{
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral(PELORIN_TEST_WINDOWS),
                   appID.isEmpty() ? titles
                                   : QStringList{QStringLiteral("--app-id"), appID} + titles);
    process_.waitForStarted(5000);
}

TestWindows::~TestWindows()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QStringList TestWindows::linesStartingWith(const QByteArray &prefix)
{
    output_ += process_.readAll();
    // Whole lines only: the last may still be on its way.
    const QByteArray complete = output_.left(output_.lastIndexOf('\n') + 1);
    QStringList found;
    for (const QByteArray &line : complete.split('\n')) {
        if (line.startsWith(prefix))
            found << QString::fromUtf8(line.mid(prefix.size()));
    }
    return found;
}

bool TestWindows::shown()
{
    return !linesStartingWith("shown ").isEmpty();
}

QString TestWindows::focused()
{
    const QStringList focus = linesStartingWith("focus ");
    return focus.isEmpty() ? QString() : focus.last();
}

QString TestWindows::output()
{
    output_ += process_.readAll();
    return QString::fromLocal8Bit(output_);
}

} // namespace pelorin::test
