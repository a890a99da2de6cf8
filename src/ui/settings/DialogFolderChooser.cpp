#include "ui/settings/DialogFolderChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace pelorin {

std::optional<QString> DialogFolderChooser::chooseFolder(const FolderChooserRequest &request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.message,
                       startFolder(request.directory));
    dialog.setFileMode(request.canChooseFiles ? QFileDialog::ExistingFile : QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, !request.canChooseFiles);
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    if (request.showsHiddenFiles)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QString DialogFolderChooser::startFolder(const QString &requested)
{
    if (!QDir::isAbsolutePath(requested))
        return QDir::homePath();
    QString folder = QDir::cleanPath(requested);
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    // The file system's root says nothing about where the browser keeps its data.
    if (!QFileInfo(folder).isDir() || (QDir(folder).isRoot() && !QDir(requested).isRoot()))
        return QDir::homePath();
    return folder;
}

} // namespace pelorin
