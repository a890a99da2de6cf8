#include "support/X11PanelDesktop.h"

#include "support/CtlProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace pelorin::test {

X11PanelDesktop::~X11PanelDesktop()
{
    if (app_.state() != QProcess::NotRunning) {
        app_.terminate();
        app_.waitForFinished(5'000);
        appOutput_ += app_.readAll();
    }
    if (!logFile_.isEmpty()) {
        QFile log(logFile_);
        if (log.open(QIODevice::WriteOnly))
            log.write(appOutput_);
    }
    for (QProcess *process : {&tray_, &windowManager_}) {
        process->terminate();
        process->waitForFinished();
    }
}

bool X11PanelDesktop::start()
{
    if (!xvfb_.start()) {
        error_ = xvfb_.errorString();
        return false;
    }
    environment_.set("DISPLAY", xvfb_.display().toUtf8());
    environment_.set("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    // The test runner sets the offscreen platform for widget tests; the application under test
    // must show its windows on the X display.
    environment_.set("QT_QPA_PLATFORM", "xcb");
    windowManager_.start(QStringLiteral("openbox"), {});
    if (!windowManager_.waitForStarted()) {
        error_ = QStringLiteral("openbox did not start");
        return false;
    }
    // The tray must be there before pelorin looks for it.
    tray_.start(QStringLiteral("tint2"), {});
    if (!tray_.waitForStarted() || !waitUntil([] {
            return runProgram(QStringLiteral("xdotool"), {"search", "--class", "tint2"}).exitCode ==
                   0;
        })) {
        error_ = QStringLiteral("tint2 did not start");
        return false;
    }
    return true;
}

void X11PanelDesktop::startApp(const QString &program, const QStringList &arguments,
                               const QString &logFile)
{
    logFile_ = logFile;
    app_.setProcessChannelMode(QProcess::MergedChannels);
    app_.start(program, arguments);
}

qsizetype X11PanelDesktop::timesLogged(const QString &text) const
{
    return QString::fromUtf8(appOutput_).count(text);
}

bool X11PanelDesktop::waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        if (app_.state() != QProcess::NotRunning) {
            app_.waitForReadyRead(50);
            appOutput_ += app_.readAll();
        } else {
            QThread::msleep(50);
        }
    }
    return true;
}

bool X11PanelDesktop::showPanelWithHotkey()
{
    const QString activated = QStringLiteral("panel active=1");
    const QString asked = QStringLiteral("activation requested window=");
    const qsizetype activationsBefore = timesLogged(activated);
    const qsizetype requestsBefore = timesLogged(asked);
    xdotool({"key", "ctrl+alt+space"});
    return waitUntil([&] {
        return panelIsVisible() && timesLogged(activated) > activationsBefore &&
               timesLogged(asked) > requestsBefore;
    });
}

void X11PanelDesktop::xdotool(const QStringList &arguments)
{
    runProgram(QStringLiteral("xdotool"), arguments);
}

QString X11PanelDesktop::activeWindow()
{
    return QString::fromUtf8(
        runProgram(QStringLiteral("xdotool"), {"getactivewindow"}).out.trimmed());
}

QString X11PanelDesktop::activeWindowName()
{
    return QString::fromUtf8(
        runProgram(QStringLiteral("xdotool"), {"getactivewindow", "getwindowname"}).out.trimmed());
}

QString X11PanelDesktop::findWindow(const QString &name, const std::function<bool(QSize)> &fits,
                                    const QString &field)
{
    const QByteArray windows =
        runProgram(QStringLiteral("xdotool"), {"search", "--onlyvisible", field, name}).out;
    static const QRegularExpression geometry(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    for (const QByteArray &window : windows.split('\n')) {
        const QString id = QString::fromUtf8(window.trimmed());
        if (id.isEmpty())
            continue;
        const QRegularExpressionMatch size = geometry.match(QString::fromUtf8(
            runProgram(QStringLiteral("xdotool"), {"getwindowgeometry", id}).out));
        if (size.hasMatch() && fits(QSize(size.captured(1).toInt(), size.captured(2).toInt())))
            return id;
    }
    return {};
}

QString X11PanelDesktop::windowOfSize(const QString &name, QSize wanted)
{
    return findWindow(name, [wanted](QSize size) { return size == wanted; });
}

QStringList X11PanelDesktop::visibleWindows(const QString &className)
{
    QStringList windows;
    for (const QByteArray &window :
         runProgram(QStringLiteral("xdotool"),
                    {"search", "--onlyvisible", "--classname", className})
             .out.split('\n')) {
        if (!window.trimmed().isEmpty())
            windows << QString::fromUtf8(window.trimmed());
    }
    return windows;
}

QString X11PanelDesktop::trayIconWindow()
{
    return findWindow(
        QStringLiteral("^pelorin$"),
        [](QSize size) { return size.width() <= 64 && size.height() <= 64; },
        QStringLiteral("--classname"));
}

bool X11PanelDesktop::panelIsVisible()
{
    return !windowOfSize(QStringLiteral("^Pelorin$"), QSize(640, 420)).isEmpty();
}

void X11PanelDesktop::screenshot(const QString &file)
{
    runProgram(QStringLiteral("import"), {"-window", "root", file});
}

} // namespace pelorin::test
