#pragma once

#include <QByteArray>
#include <QString>

namespace pelorin {

// What reading a small file that another program put in place gave: its bytes, or why not.
struct SmallFileRead {
    enum class Status { read, absent, refused };
    Status status = Status::refused;
    QByteArray contents;
    // Why it was refused, naming the file.
    QString problem;
};

// Whether the file may be reached through a symbolic link: a browser's registration may be one
// into a package's files, a file only ever written as itself may not.
enum class SymbolicLinks { follow, refuse };

// Reads a configuration file (a browser's registration, a desktop entry, a sandbox's
// description) without ever waiting: only a regular file is read, a pipe or a device under its
// name is refused without a read, and never more than `longest` bytes. Any thread.
SmallFileRead readSmallFile(const QString &path, qint64 longest, SymbolicLinks links);

} // namespace pelorin
