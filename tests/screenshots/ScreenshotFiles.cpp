#include "ScreenshotFiles.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>

namespace pelorin::screenshots {

std::optional<QDir> outputFolder(int argc, char *argv[], const char *program, int &exitCode)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", program);
        exitCode = 2;
        return std::nullopt;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        exitCode = 1;
        return std::nullopt;
    }
    return folder;
}

QImage desktop(QSize size, bool dark)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient background(0, 0, image.width(), image.height());
    background.setColorAt(0, dark ? QColor(38, 50, 72) : QColor(170, 196, 228));
    background.setColorAt(1, dark ? QColor(22, 26, 38) : QColor(214, 200, 230));
    painter.fillRect(image.rect(), background);
    return image;
}

QString fileFor(const QDir &folder, const QString &name, bool dark)
{
    return folder.filePath(name +
                           (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
}

bool save(const QImage &image, const QString &file)
{
    if (!image.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace pelorin::screenshots
