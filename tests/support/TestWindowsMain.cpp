// A browser's windows to a compositor: one process with one plain top-level window per argument,
// titled with it, the last one asking for the focus. `--app-id ID` first names the program as a
// sandboxed browser's windows are named: the Wayland app id, and the X11 class. Prints "shown
// TITLE" once a window is on screen and "focus TITLE" each time the keyboard focus moves to one of
// them (an empty title when it leaves them all), so a test sees where the compositor sent it. It
// runs on whatever display its environment names (a Wayland compositor: QT_QPA_PLATFORM=wayland)
// until ended.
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
    QStringList titles = application.arguments().mid(1);
    if (titles.size() >= 2 && titles.front() == QLatin1String("--app-id")) {
        // Qt sends the desktop file's name as the app id, and makes the class of the
        // application's name.
        QGuiApplication::setDesktopFileName(titles.at(1));
        QGuiApplication::setApplicationName(titles.at(1));
        titles.remove(0, 2);
    }
    std::vector<std::unique_ptr<TitledWindow>> windows;
    for (const QString &title : std::as_const(titles)) {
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
