#include "support/TestWindows.h"

namespace pelorin::test {

TestWindows::TestWindows(const QProcessEnvironment &environment, const QStringList &titles)
{
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral(PELORIN_TEST_WINDOWS), titles);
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

QString TestWindows::output()
{
    return QString::fromLocal8Bit(process_.readAll());
}

} // namespace pelorin::test
