#include "platform/linux/desktop/Installation.h"

#include "InstallLayout.h"
#include "platform/linux/desktop/DesktopEntry.h"
#include "platform/linux/desktop/XdgPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace pelorin {

namespace {

QString besideBin(const QString &binDirectory, const char *relative, const QString &name = {})
{
    QString path = QDir(binDirectory).filePath(QString::fromUtf8(relative));
    if (!name.isEmpty())
        path += u'/' + name;
    return QDir::cleanPath(path);
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

Installation Installation::ofRunningProgram()
{
    return Installation(QCoreApplication::applicationDirPath());
}

Installation::Installation(QString binDirectory)
    : binDirectory_(QDir::cleanPath(std::move(binDirectory)))
{
}

QString Installation::program() const
{
    return QDir(binDirectory_).filePath(QStringLiteral("pelorin"));
}

QString Installation::bridgeExecutable() const
{
    return besideBin(binDirectory_, installlayout::bridgeFolder, QStringLiteral("pelorin-bridge"));
}

QString Installation::extensionFolder() const
{
    return besideBin(binDirectory_, installlayout::extensionFolder);
}

QString Installation::firefoxExtension() const
{
    return besideBin(binDirectory_, installlayout::firefoxExtensionFile);
}

QString Installation::packedExtension() const
{
    return besideBin(binDirectory_, installlayout::packedExtensionFile);
}

QString Installation::desktopEntryName()
{
    return QString::fromLatin1(installlayout::appID) + QStringLiteral(".desktop");
}

QString Installation::desktopEntry() const
{
    return besideBin(binDirectory_, installlayout::desktopEntryFolder, desktopEntryName());
}

bool Installation::isInstalled() const
{
    return QFileInfo(desktopEntry()).isFile();
}

std::optional<QString> Installation::installedProgram()
{
    for (const QString &dataDir : XdgPaths::dataDirs()) {
        const QString path =
            QDir(dataDir).filePath(QStringLiteral("applications/") + desktopEntryName());
        const std::optional<DesktopEntry> entry = DesktopEntry::load(path);
        if (!entry)
            continue;
        // Our entry names its program as an absolute path in TryExec.
        const QString program = entry->value(QStringLiteral("TryExec"));
        if (QDir::isAbsolutePath(program) && isExecutableFile(program))
            return QDir::cleanPath(program);
    }
    return std::nullopt;
}

QString Installation::programToStartAtLogin() const
{
    if (isInstalled())
        return program();
    return installedProgram().value_or(program());
}

} // namespace pelorin
