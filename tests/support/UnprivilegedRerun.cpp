#include "support/UnprivilegedRerun.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pelorin::test {

namespace {

constexpr uid_t nobody = 65534;

} // namespace

bool UnprivilegedRerun::isNeeded()
{
    return ::getuid() == 0;
}

UnprivilegedRerun UnprivilegedRerun::ofCurrentTest(int timeoutMilliseconds)
{
    UnprivilegedRerun rerun;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        rerun.output = QStringLiteral("setpriv is not installed");
        return rerun;
    }
    const QString name =
        QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
    // A home of nobody's own: root's is not nobody's to write.
    QTemporaryDir home;
    if (!home.isValid() ||
        ::chown(QFile::encodeName(home.path()).constData(), nobody, nobody) != 0) {
        rerun.output = QStringLiteral("cannot make a home for nobody");
        return rerun;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=%1").arg(nobody),
                   QStringLiteral("--regid=%1").arg(nobody), QStringLiteral("--clear-groups"),
                   QCoreApplication::applicationFilePath(),
                   QStringLiteral("--gtest_filter=") + name});
    if (!process.waitForFinished(timeoutMilliseconds)) {
        process.kill();
        process.waitForFinished(5000);
        rerun.output = QStringLiteral("the rerun did not end in time:\n") +
                       QString::fromLocal8Bit(process.readAll());
        return rerun;
    }
    rerun.output = QString::fromLocal8Bit(process.readAll());
    rerun.ran = process.exitStatus() == QProcess::NormalExit;
    rerun.skipped = rerun.output.contains(QStringLiteral("[  SKIPPED ] ") + name);
    rerun.passed = rerun.ran && process.exitCode() == 0 &&
                   rerun.output.contains(QStringLiteral("[       OK ] ") + name);
    return rerun;
}

void UnprivilegedRerun::reportCurrentTest(int timeoutMilliseconds)
{
    const UnprivilegedRerun rerun = ofCurrentTest(timeoutMilliseconds);
    if (rerun.skipped)
        GTEST_SKIP() << rerun.output.toStdString();
    EXPECT_TRUE(rerun.passed) << rerun.output.toStdString();
}

} // namespace pelorin::test
