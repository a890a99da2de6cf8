#include "support/DecoyProcess.h"

#include <QFile>

namespace pelorin::test {

DecoyProcess::DecoyProcess(const QString &name)
    : path_(dir_.filePath(name))
{
    QFile::copy(QStringLiteral("/bin/sleep"), path_);
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    process_.start(path_, {QStringLiteral("60")});
    process_.waitForStarted();
}

void DecoyProcess::stop()
{
    process_.kill();
    process_.waitForFinished();
}

} // namespace pelorin::test
