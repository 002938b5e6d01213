// scanview: a recorded log in the plot, or drawn into a picture without a display.
//   scanview                                   asks for the file (as started from a menu)
//   scanview FILE                              the plot window, x = line number
//   scanview FILE --png OUT.png [--size WxH]   the whole file into a picture, then exit
// Exit codes: 0 done (or no file chosen); 1 a malformed line (the lines before it are shown or
// drawn); 2 a wrong argument, a file that is missing, unreadable or empty, or a picture that cannot
// be written.
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "plot/plotrender.h"
#include "plot/plotsettings.h"
#include "plot/plotwindow.h"
#include "viewer/datatxtreader.h"

namespace {

constexpr int kDefaultWidth = 1200;
constexpr int kDefaultHeight = 800;
constexpr int kMaxSide = 16384;

struct Arguments {
    std::string file;
    std::string png;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
};

const char* kUsage = "usage: scanview [FILE [--png OUT.png [--size WxH]]]\n";

std::optional<Arguments> Parse(int argc, char** argv) {
    Arguments a;
    bool sized = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--png" && i + 1 < argc && a.png.empty()) {
            a.png = argv[++i];
        } else if (arg == "--size" && i + 1 < argc && !sized) {
            int w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(argv[++i], "%dx%d%c", &w, &h, &tail) != 2 || w < 64 || h < 64 ||
                w > kMaxSide || h > kMaxSide)
                return std::nullopt;
            a.width = w;
            a.height = h;
            sized = true;
        } else if (!arg.empty() && arg[0] != '-' && a.file.empty()) {
            a.file = arg;
        } else {
            return std::nullopt;
        }
    }
    if ((a.file.empty() && argc > 1) || (sized && a.png.empty())) return std::nullopt;
    return a;
}

QStringList LaneNames() {
    QStringList names;
    for (int c = 1; c <= kDataTxtColumns; ++c) names << QStringLiteral("Col %1").arg(c);
    return names;
}

int DrawPicture(const Arguments& a, const DataTxt& log) {
    QImage image(a.width, a.height, QImage::Format_RGB32);
    PlotView view;
    view.names = LaneNames();
    view.xName = QStringLiteral("line");
    view.xOrigin = 1;
    view.x0 = 0;
    view.x1 = static_cast<double>(log.lines);
    const PlotSettings settings = ReadPlotSettings(PlotSettingsPath(), view.names);
    view.lanes = settings.lanes;  // the live plot's lane set-up
    view.period = settings.period;
    QPainter p(&image);
    RenderPlot(p, image.rect(), *log.series, view);
    p.end();
    if (!image.save(QString::fromStdString(a.png), "PNG")) {
        std::fprintf(stderr, "scanview: %s: the picture could not be written\n", a.png.c_str());
        return 2;
    }
    return 0;
}

// The plot window over a read log, until it is closed; 1 when the log ended in a malformed line.
int ShowWindow(const DataTxt& log, const QString& name) {
    PlotWindow window(*log.series, LaneNames(), PlotWindow::Kind::File);
    window.SetXAxis(QStringLiteral("line"), 1);
    window.UseSettingsFile(PlotSettingsPath());
    window.setWindowTitle(name + QStringLiteral(" - scanview"));
    window.show();
    const bool partial = !log.error.empty();
    if (partial)
        QTimer::singleShot(0, &window, [&] {
            QMessageBox::warning(&window, window.windowTitle(),
                                 QString::fromStdString(log.error) +
                                     QStringLiteral("\nThe lines before it are shown."));
        });
    QApplication::exec();
    return partial ? 1 : 0;
}

}  // namespace

// Started without a file (a desktop menu passes none): the operator picks one. Errors then go to
// a box as well, since nobody reads standard error there.
int AskAndShow(int argc, char** argv);

int main(int argc, char** argv) {
    std::optional<Arguments> args = Parse(argc, argv);
    if (!args) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (args->file.empty()) {
        // Asking needs a screen; from a shell without one, the usage says what is missing.
        if (qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        return AskAndShow(argc, argv);
    }
    const DataTxt log = ReadDataTxt(args->file);
    if (log.Unusable()) {
        std::fprintf(stderr, "scanview: %s\n", log.error.c_str());
        return 2;
    }
    if (!log.error.empty())
        std::fprintf(stderr, "scanview: %s (the lines before it are shown)\n", log.error.c_str());
    const int partial = log.error.empty() ? 0 : 1;

    if (!args->png.empty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // no display needed
        QGuiApplication app(argc, argv);
        const int rc = DrawPicture(*args, log);
        return rc != 0 ? rc : partial;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scanview"));
    QGuiApplication::setDesktopFileName(QStringLiteral("scanview"));
    return ShowWindow(log, QString::fromStdString(args->file).section(QLatin1Char('/'), -1));
}

int AskAndShow(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scanview"));
    QGuiApplication::setDesktopFileName(QStringLiteral("scanview"));
    const QString file = QFileDialog::getOpenFileName(
        nullptr, QStringLiteral("scanview - open a recorded log"), QString(),
        QStringLiteral("Recorded logs (*.Txt *.txt);;All files (*)"));
    if (file.isEmpty()) return 0;
    const DataTxt log = ReadDataTxt(QFile::encodeName(file).toStdString());
    if (log.Unusable()) {
        std::fprintf(stderr, "scanview: %s\n", log.error.c_str());
        QMessageBox::critical(nullptr, QStringLiteral("scanview"),
                              QString::fromStdString(log.error));
        return 2;
    }
    return ShowWindow(log, file.section(QLatin1Char('/'), -1));
}
