// A program with one plain top-level window per title on its command line, as a browser with
// several windows would have: one process, each window titled by its own. It runs on whatever
// display its environment names (a Wayland compositor: QT_QPA_PLATFORM=wayland).
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <memory>
#include <vector>

namespace {

class PlainWindow final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkCyan);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    std::vector<std::unique_ptr<PlainWindow>> windows;
    for (const QString &title : application.arguments().mid(1)) {
        windows.push_back(std::make_unique<PlainWindow>());
        windows.back()->setTitle(title);
        windows.back()->resize(320, 240);
        windows.back()->show();
    }
    return application.exec();
}
