// --png: the whole log drawn into a picture without a display, as the window would show it.
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/asciitext.h"
#include "plot/plotrender.h"
#include "plot/plotsettings.h"
#include "plot/scanseries.h"
#include "viewer/columnnames.h"
#include "viewer/commands.h"
#include "viewer/datatxtreader.h"
#include "viewer/mathcolumns.h"
#include "viewer/picturefile.h"
#include "viewer/say.h"
#include "viewer/streamrange.h"

namespace {

using scanview::Arguments;

static_assert(scanview::kMinWidth == PlotLayout::kLeft + PlotLayout::kRight + 64);
static_assert(scanview::kMinHeight ==
              PlotLayout::kTop + PlotLayout::kBottom + kDataTxtColumns * 16);

// A progress line on a terminal, rewritten at most ten times a second; nothing otherwise.
class TerminalProgress {
  public:
    explicit TerminalProgress(std::string file) : file_(std::move(file)), on_(::isatty(2)) {}
    ~TerminalProgress() {
        if (shown_) std::fputs("\r\033[K", stderr);
    }
    void operator()(int64_t offset, int64_t size) {
        if (!on_ || size <= 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        shown_ = true;
        std::fprintf(stderr, "\rscanview: reading %s: %3d%%", ShownText(file_).c_str(),
                     static_cast<int>(100 * offset / size));
    }

  private:
    std::string file_;
    bool on_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

// Qt's own warnings (a missing runtime folder, fonts) are not the picture's business.
void DropQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "scanview: %s\n", text.toLocal8Bit().constData());
        std::abort();
    }
}

// `derived`: the derived lanes after the log's columns in `series`, or none.
int DrawPicture(const Arguments& a, const ScanSeries& series, const MathColumns* derived) {
    QImage image(a.width, a.height, QImage::Format_RGB32);
    PlotView view;
    view.names = LogColumnNames();
    view.xName = "line";
    view.xOrigin = 1;
    view.x0 = 0;
    view.x1 = static_cast<double>(series.Count());
    std::vector<std::string> problems;
    const PlotSettings settings = ReadPlotSettings(PlotSettingsPath(), view.names, &problems);
    for (const std::string& p : problems) Say(PlotSettingsPath() + ": " + p);
    view.lanes = settings.lanes;  // the live plot's lane set-up
    view.period = settings.period;
    if (derived) {
        const std::vector<std::string> names = derived->Names();
        for (int c = kDataTxtColumns; c < derived->Columns(); ++c) {
            LaneStyle lane;
            lane.name = names[static_cast<std::size_t>(c)];
            lane.unit = derived->Unit(c);
            view.names.push_back(lane.name);
            view.lanes.push_back(lane);
        }
    }
    QPainter p(&image);
    RenderPlot(p, image.rect(), series, view);
    p.end();
    return WritePicture(image, *a.png) ? 0 : 2;
}

// With derived lanes: the lines read once in order (their state needs it), the log's columns
// and the derived lanes together into one series.
int RunDerivedPicture(const Arguments& a, MathColumns& columns, int argc, char** argv) {
    if (columns.Columns() > MinMaxPyramid::kMaxLanes) {
        Say("a picture holds at most " +
            std::to_string(MinMaxPyramid::kMaxLanes - kDataTxtColumns) +
            " derived lanes beside the log's columns; " +
            std::to_string(columns.Columns() - kDataTxtColumns) + " were given");
        return 2;
    }
    // Each lane's store halved until all of them take no more than the log's columns alone: a
    // picture needs a few thousand bins a lane, and memory stays within its bound.
    ScanSeries::Limits limits;
    const std::size_t most = ScanSeries::MaxMemoryBytes(kDataTxtColumns, limits);
    while (limits.binCapacity > 4096 &&
           ScanSeries::MaxMemoryBytes(columns.Columns(), limits) > most) {
        limits.detailCapacity /= 2;
        limits.binCapacity /= 2;
    }
    ScanSeries series(columns.Columns(), limits);
    int64_t from = 0, to = 0;
    const int rc = StreamRange(
        a,
        [&](const LineBlock& b, int64_t first, int64_t n) {
            series.Append(columns.Rows(b, first, n), n);
            return true;
        },
        from, to, {}, columns.Lead());
    if (rc == 2) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(DropQtMessages);
    QGuiApplication app(argc, argv);
    const int drawn = DrawPicture(a, series, &columns);
    return drawn != 0 ? drawn : rc;
}

}  // namespace

int RunPicture(const Arguments& a, int argc, char** argv) {
    MathColumns columns;
    if (!columns.SetUp(a)) return 2;
    if (columns.Columns() > kDataTxtColumns) return RunDerivedPicture(a, columns, argc, argv);
    DataTxt log;
    {
        TerminalProgress progress(a.file);
        DataTxtReadOptions options;
        options.waiting = [&] { SayWaiting(a.file); };
        options.progress = [&](int64_t at, int64_t size) { progress(at, size); };
        log = ReadDataTxt(a.file, options);
    }
    if (log.Unusable()) {
        Say(log.error);
        return 2;
    }
    if (log.fault == DataTxt::Fault::Line) Say(log.error + " (the lines before it are shown)");
    if (log.fault == DataTxt::Fault::Changed) Say(log.error);
    if (!log.note.empty()) Say(a.file + ": " + log.note);
    qputenv("QT_QPA_PLATFORM", "offscreen");  // no display needed
    qInstallMessageHandler(DropQtMessages);
    QGuiApplication app(argc, argv);
    const int rc = DrawPicture(a, *log.series, nullptr);
    return rc != 0 ? rc : (log.fault == DataTxt::Fault::None ? 0 : 1);
}
