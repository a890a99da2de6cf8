#include "core/browsers/ProfileFolders.h"

#include <QDir>

namespace pelorin {

QStringList profileFoldersHolding(const FileManager &files, const QString &dataFolder,
                                  const QString &fileName)
{
    const std::optional<QStringList> names = files.contentsOfDirectory(dataFolder);
    if (!names)
        return {};
    QStringList profiles;
    for (const QString &name : *names) {
        if (files.fileKind(QDir(dataFolder).filePath(name + u'/' + fileName)) == FileKind::file)
            profiles << name;
    }
    return profiles;
}

} // namespace pelorin
