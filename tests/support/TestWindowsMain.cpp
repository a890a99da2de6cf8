// A browser's windows to a compositor: one process with one plain top-level window per argument,
// titled with it, the last one asking for the focus. Prints "shown TITLE" once a window is on
// screen and "focus TITLE" each time the keyboard focus moves to one of them (an empty title when
// it leaves them all), so a test sees where the compositor sent it. It runs on whatever display
// its environment names (a Wayland compositor: QT_QPA_PLATFORM=wayland) until ended.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class TitledWindow final : public QRasterWindow {
protected:
    void exposeEvent(QExposeEvent *event) override
    {
        if (isExposed() && !shown_) {
            shown_ = true;
            std::printf("shown %s\n", title().toUtf8().constData());
            std::fflush(stdout);
        }
        QRasterWindow::exposeEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), QColor(0x30, 0x60, 0x90));
    }

private:
    bool shown_ = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    std::vector<std::unique_ptr<TitledWindow>> windows;
    for (const QString &title : application.arguments().mid(1)) {
        windows.push_back(std::make_unique<TitledWindow>());
        windows.back()->setTitle(title);
        windows.back()->resize(400, 300);
        windows.back()->show();
    }
    if (!windows.empty())
        windows.back()->requestActivate();
    QObject::connect(&application, &QGuiApplication::focusWindowChanged, [](QWindow *window) {
        std::printf("focus %s\n", window ? window->title().toUtf8().constData() : "");
        std::fflush(stdout);
    });
    return application.exec();
}
