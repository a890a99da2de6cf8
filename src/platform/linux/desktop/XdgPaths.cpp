/*
 * Works out the user's base folders from environment variables, with fallbacks built on home(). A
 * variable that is unset, empty or relative is treated the same way, because absoluteEnv() returns
 * an empty string for each of these.
 */
#include "platform/linux/desktop/XdgPaths.h"

#include <QDir>

namespace pelorin::XdgPaths {

namespace {

// Relative values are invalid by the base-directory rules and are ignored.
QString absoluteEnv(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : QString();
}

} // namespace

QString home()
{
    const QString value = absoluteEnv("HOME");
    return value.isEmpty() ? QDir::homePath() : value;
}

QString configHome()
{
    const QString value = absoluteEnv("XDG_CONFIG_HOME");
    return value.isEmpty() ? QDir(home()).filePath(QStringLiteral(".config")) : value;
}

QStringList dataDirs()
{
    QString dataHome = absoluteEnv("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir(home()).filePath(QStringLiteral(".local/share"));
    // The order is the search order: the user's own folder comes before the system ones, so its
    // entries are found first.
    QStringList dirs{dataHome};
    const QString systemDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    const QStringList listed = systemDirs.split(u':', Qt::SkipEmptyParts);
    // The defaults stand in only when the list has no entries at all. With "/a::rel:/b" the result
    // is the data home, /a and /b; with just "rel" it is the data home alone.
    for (const QString &dir : listed.isEmpty() ? QStringList{QStringLiteral("/usr/local/share"),
                                                             QStringLiteral("/usr/share")}
                                               : listed) {
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    }
    return dirs;
}

} // namespace pelorin::XdgPaths
