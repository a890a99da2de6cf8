#pragma once

#include <QDir>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

// What the screenshot programs share: their one argument, the desktop their views are shown on,
// and how a picture is named and written.
namespace pelorin::screenshots {

// The output folder named by the program's one argument, made when missing; nothing, with the
// reason on stderr and `exitCode` set (2 for a usage error, 1 when it cannot be made), otherwise.
std::optional<QDir> outputFolder(int argc, char *argv[], const char *program, int &exitCode);

// A plain desktop background of this size, in the palette's shades.
QImage desktop(QSize size, bool dark);

// "<folder>/<name>-light.png" or "-dark.png".
QString fileFor(const QDir &folder, const QString &name, bool dark);
// Writes the picture and prints its path; says why on stderr when it cannot.
bool save(const QImage &image, const QString &file);

} // namespace pelorin::screenshots
