// scanview: a recorded log in the plot, drawn into a picture, summed up or exported.
//   scanview                                    asks for the file (as started from a menu)
//   scanview FILE [--follow]                    the plot window, x = line number
//   scanview FILE --png OUT.png [--size WxH]    the whole file into a picture, then exit
//   scanview FILE --stats [--range A:B] [--json]    figures of each lane
//   scanview FILE --export OUT.csv|OUT.h5 [--range A:B]
// Exit codes: 0 done (or no file chosen); 1 a malformed line (the lines before it are shown,
// drawn, summed up or exported); 2 a wrong argument, no display for a window, a file that is
// missing, unreadable or empty, or an output that cannot be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/asciitext.h"
#include "platform/atomicoutput.h"
#include "plot/plotrender.h"
#include "plot/plotsettings.h"
#include "plot/plotwindow.h"
#include "viewer/arguments.h"
#include "viewer/backgroundload.h"
#include "viewer/datatxtreader.h"
#include "viewer/lanestats.h"
#include "viewer/logread.h"
#include "viewer/recordexport.h"
#include "viewer/sourcecheck.h"

namespace {

using scanview::Arguments;
using scanview::kUsage;

static_assert(scanview::kMinWidth == PlotLayout::kLeft + PlotLayout::kRight + 64);
static_assert(scanview::kMinHeight ==
              PlotLayout::kTop + PlotLayout::kBottom + kDataTxtColumns * 16);

void Say(const std::string& message) {
    std::fprintf(stderr, "scanview: %s\n", ascii::Printable(message).c_str());
}

std::vector<std::string> ColumnNames() {
    std::vector<std::string> names;
    for (const DataTxtColumn& c : kDataTxtColumnTable) names.emplace_back(c.name);
    return names;
}

QStringList LaneNames() {
    QStringList names;
    for (const DataTxtColumn& c : kDataTxtColumnTable) names << QString::fromLatin1(c.name);
    return names;
}

bool HasScreen() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// A window also goes to a platform named outright (offscreen, vnc); asking for a file needs a
// screen someone looks at.
bool HasDisplay() {
    return HasScreen() || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void SayWaiting(const std::string& file) {
    Say(file + ": a FIFO with no writer yet; waiting for one (Ctrl-C ends)");
}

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
        std::fprintf(stderr, "\rscanview: reading %s: %3d%%", ascii::Printable(file_).c_str(),
                     static_cast<int>(100 * offset / size));
    }

  private:
    std::string file_;
    bool on_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

// Streams the lines of the range to `rows`; the exit code's part of reading (0, 1, 2).
int StreamRange(const Arguments& a, const std::function<bool(const double*, int64_t)>& rows,
                int64_t& firstLine, int64_t& lastLine) {
    std::string error;
    UniqueFd fd = OpenDataTxt(
        a.file, [&] { SayWaiting(a.file); }, error);
    if (fd.Get() < 0) {
        Say(error);
        return 2;
    }
    const SourceIdentity identity = TakeIdentity(fd.Get());
    firstLine = a.from;
    lastLine = a.from - 1;
    bool failed = false;
    LogReadOptions o;
    const LogRead r = ReadLogLines(fd.Get(), o, [&](const LineBlock& b, int64_t before) {
        const int64_t lo = std::max(before, a.from - 1);
        const int64_t hi = std::min(before + b.lines, a.to);
        if (lo < hi) {
            if (!rows(b.rows.data() + (lo - before) * kDataTxtColumns, hi - lo)) {
                failed = true;
                return false;
            }
            lastLine = hi;
        }
        return before + b.lines < a.to;
    });
    if (failed) return 2;
    if (const std::string changed = SourceChange(a.file, fd.Get(), identity); !changed.empty()) {
        Say(a.file + ": " + changed + "; what was read would mix two files and is not given");
        return 2;
    }
    if (!r.error.empty()) {
        Say(a.file + ": " + r.error);
        return lastLine >= firstLine ? 1 : 2;
    }
    if (r.cut && !r.stopped)
        Say(a.file + ": line " + std::to_string(r.lines + 1) +
            " has no line end yet (still being written?) and is left out");
    if (r.lines == 0 && !r.stopped) {
        Say(a.file + ": the file holds no line");
        return 2;
    }
    if (lastLine < firstLine) {
        Say(a.file + ": the file has only " + std::to_string(r.lines) + " lines");
        return 2;
    }
    if (a.ranged && lastLine < a.to)
        Say(a.file + ": the file ends at line " + std::to_string(lastLine));
    return 0;
}

int Stats(const Arguments& a) {
    LaneStats stats(kDataTxtColumns);
    int64_t from = 0, to = 0;
    const int rc = StreamRange(
        a,
        [&](const double* v, int64_t n) {
            stats.Add(v, n);
            return true;
        },
        from, to);
    if (rc == 2) return rc;
    const std::string out = a.json ? StatsJson(stats, ColumnNames(), a.file, from, to)
                                   : StatsTable(stats, ColumnNames());
    std::fputs(out.c_str(), stdout);
    if (std::fflush(stdout) != 0) {
        Say(std::string("standard output: ") + std::strerror(errno));
        return 2;
    }
    return rc;
}

int Export(const Arguments& a) {
    std::string error;
    // The units the plot settings give, where the exported (raw) values are what the plot shows:
    // a lane with a scale or an offset shows values the file does not hold.
    std::vector<std::string> units(kDataTxtColumns);
    const PlotSettings settings = ReadPlotSettings(PlotSettingsPath(), LaneNames());
    for (std::size_t c = 0; c < units.size() && c < settings.lanes.size(); ++c) {
        const LaneStyle& lane = settings.lanes[c];
        if (lane.scale == 1 && lane.offset == 0) units[c] = lane.unit.toStdString();
    }
    std::unique_ptr<RecordExport> out = OpenRecordExport(*a.exportTo, ColumnNames(), units, error);
    if (!out) {
        Say(error);
        return 2;
    }
    int64_t from = 0, to = 0;
    int rc = StreamRange(
        a, [&](const double* v, int64_t n) { return out->Write(v, n); }, from, to);
    if (!out->Error().empty()) Say(out->Error());
    if (rc == 2) return rc;  // the unfinished export is dropped with `out`
    if (!out->Finish()) {
        Say(out->Error());
        return 2;
    }
    return rc;
}

// Qt's own warnings (a missing runtime folder, fonts) are not the picture's business.
void DropQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "scanview: %s\n", text.toLocal8Bit().constData());
        std::abort();
    }
}

QtMessageHandler qtHandler = nullptr;

// A display that is named but cannot be reached (a stale DISPLAY) is Qt's fatal error: said
// plainly, exit code 2, not an abort. Everything else goes to Qt's own handler.
void DisplayFailure(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        Say("no display could be opened (DISPLAY=" + qEnvironmentVariable("DISPLAY").toStdString() +
            "): " + text.section(QLatin1Char('\n'), 0, 0).toStdString());
        std::fflush(stderr);
        ::_exit(2);
    }
    if (qtHandler) qtHandler(type, context, text);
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
    // Encoded in memory first: the file is then written with the system's own reasons for a
    // failure (the PNG writer's own error path knows none, and leaks).
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        Say(*a.png + ": the picture could not be encoded");
        return 2;
    }
    AtomicOutput file;
    std::string error;
    if (!file.Open(*a.png, error)) {
        Say(error);
        return 2;
    }
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(file.Fd(), at, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Say(*a.png + ": " + std::strerror(n < 0 ? errno : ENOSPC));
            return 2;
        }
        at += n;
        left -= n;
    }
    if (!file.Commit(error)) {
        Say(error);
        return 2;
    }
    return 0;
}

// Keeps the lines of a zoomed-in view held in full, read back from the file as the view moves.
void KeepDetail(PlotWindow& window, DataTxt& log) {
    auto* timer = new QTimer(&window);
    timer->setInterval(PlotWindow::kFrameMs);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, &log] {
        const PlotView& v = window.View();
        const auto first = static_cast<int64_t>(std::floor(v.x0));
        const auto last = static_cast<int64_t>(std::ceil(v.x1));
        if (log.series->DetailBegin() <= first && last <= log.series->DetailEnd()) return;
        if (log.ShowDetail(first, last)) window.update();
    });
    timer->start();
}

// Reading in the background while the window shows what has come: a progress bar and Cancel
// under the plot, the view over everything read so far until the operator moves it.
void LoadInWindow(PlotWindow& window, DataTxt& log, std::unique_ptr<BackgroundLoad>& load,
                  const std::function<void()>& done) {
    load = std::make_unique<BackgroundLoad>(log);
    auto* row = new QWidget(&window);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(row);
    bar->setRange(0, 1000);
    bar->setFormat(QStringLiteral("reading %p%"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), row);
    cancel->setToolTip(QStringLiteral("Stop reading; the lines read so far stay shown"));
    cancel->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(bar, 1);
    layout->addWidget(cancel);
    window.layout()->addWidget(row);
    QObject::connect(cancel, &QPushButton::clicked, row, [&load] { load->Cancel(); });
    auto* timer = new QTimer(row);
    timer->setInterval(PlotWindow::kFrameMs);
    auto shownEnd = std::make_shared<double>(window.View().x1);
    QObject::connect(timer, &QTimer::timeout, row,
                     [&window, &load, row, bar, timer, shownEnd, done] {
                         const PlotView& v = window.View();
                         const bool untouched = v.x0 == 0 && v.x1 == *shownEnd;
                         const bool finished = load->Take();
                         bar->setValue(static_cast<int>(load->Progress() * 1000));
                         if (untouched) {
                             window.ShowAll();
                             *shownEnd = window.View().x1;
                         }
                         if (!finished) return;
                         timer->stop();
                         row->hide();
                         done();
                     });
    timer->start();
}

// The plot window over a log, until it is closed: 0, 1 when the log ended in a malformed line,
// 2 when it held no line. A log opened but not read yet is read while the window shows it.
int ShowWindow(DataTxt& log, const QString& name, bool follow) {
    // Docks match the window to its desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("scanview"));
    int64_t generation = 0;
    PlotWindow window(*log.series, LaneNames(),
                      follow ? PlotWindow::Kind::Live : PlotWindow::Kind::File,
                      follow ? &generation : nullptr);
    window.SetXAxis(QStringLiteral("line"), 1);
    window.UseSettingsFile(PlotSettingsPath());
    window.setWindowTitle(name + QStringLiteral(" - scanview"));
    std::string shownError;
    if (follow)
        window.SetBeforeFrame([&] {
            if (log.Follow(!window.Following()) == DataTxt::Change::Restarted) {
                ++generation;
                shownError.clear();
            }
            if (!log.error.empty() && log.error != shownError) {
                shownError = log.error;
                Say(log.error + " (following stops until the file starts over)");
            }
        });
    KeepDetail(window, log);
    auto report = [&] {
        if (log.Unusable()) {
            Say(log.error);
            QMessageBox::critical(&window, window.windowTitle(),
                                  QString::fromStdString(ascii::Printable(log.error)));
            window.close();
            return;
        }
        if (!log.note.empty()) Say(log.note);
        if (log.cancelled)
            Say("reading cancelled after line " + std::to_string(log.lines) +
                "; the lines before it are shown");
        if (log.error.empty()) return;
        Say(log.error + " (the lines before it are shown)");
        QMessageBox::warning(&window, window.windowTitle(),
                             QString::fromStdString(ascii::Printable(log.error)) +
                                 QStringLiteral("\nThe lines before it are shown."));
    };
    std::unique_ptr<BackgroundLoad> load;
    if (!follow) LoadInWindow(window, log, load, report);
    window.show();
    QApplication::exec();
    load.reset();
    if (log.Unusable()) return 2;
    return log.error.empty() ? 0 : 1;
}

DataTxt Load(const std::string& file, bool follow, TerminalProgress* progress) {
    DataTxtReadOptions options;
    options.waiting = [&] { SayWaiting(file); };
    if (progress) options.progress = [&](int64_t at, int64_t size) { (*progress)(at, size); };
    DataTxt log = ReadDataTxt(file, options);
    if (log.Unusable() && follow && log.series &&
        log.error.find("holds no line") != std::string::npos)
        log.error.clear();  // followed, an empty log is one whose scan has not begun
    return log;
}

}  // namespace

// Started without a file (a desktop menu passes none): the operator picks one. Errors then go to
// a box as well, since nobody reads standard error there.
int AskAndShow(int argc, char** argv);

int main(int argc, char** argv) {
    std::string why;
    std::optional<Arguments> args = scanview::Parse(argc, argv, why);
    if (!args) {
        std::fputs(kUsage, stderr);
        if (!why.empty()) Say(why);
        return 2;
    }
    // Refused before anything is opened for writing: the output would destroy the log.
    for (const std::optional<std::string>& out : {args->png, args->exportTo})
        if (out && IsSameFile(args->file, *out)) {
            Say(*out + " is the file read (" + args->file + "); choose another name");
            return 2;
        }
    if (args->stats) return Stats(*args);
    if (args->exportTo) return Export(*args);
    const bool window = !args->png;
    if (window && (args->file.empty() ? !HasScreen() : !HasDisplay())) {
        if (args->file.empty()) {
            std::fputs(kUsage, stderr);
            Say("no display to ask for a file on (DISPLAY and WAYLAND_DISPLAY are unset)");
        } else {
            Say("no display for the window (DISPLAY and WAYLAND_DISPLAY are unset); "
                "--png OUT.png draws the log into a picture");
        }
        return 2;
    }
    if (args->file.empty()) return AskAndShow(argc, argv);

    if (window && !args->follow) {
        // The window opens at once and fills in as the file is read.
        DataTxt log = OpenDataTxtLog(args->file, [&] { SayWaiting(args->file); });
        if (!log.series) {
            Say(log.error);
            return 2;
        }
        qtHandler = qInstallMessageHandler(DisplayFailure);
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("scanview"));
        return ShowWindow(log, QString::fromStdString(args->file).section(QLatin1Char('/'), -1),
                          false);
    }

    std::optional<TerminalProgress> progress;
    if (args->png) progress.emplace(args->file);
    DataTxt log = Load(args->file, args->follow, progress ? &*progress : nullptr);
    progress.reset();
    if (log.Unusable()) {
        Say(log.error);
        return 2;
    }
    if (!log.error.empty()) Say(log.error + " (the lines before it are shown)");
    if (!log.note.empty() && !args->follow) Say(args->file + ": " + log.note);
    const int partial = log.error.empty() ? 0 : 1;

    if (args->png) {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // no display needed
        qInstallMessageHandler(DropQtMessages);
        QGuiApplication app(argc, argv);
        const int rc = DrawPicture(*args, log);
        return rc != 0 ? rc : partial;
    }

    qtHandler = qInstallMessageHandler(DisplayFailure);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scanview"));
    return ShowWindow(log, QString::fromStdString(args->file).section(QLatin1Char('/'), -1),
                      args->follow);
}

int AskAndShow(int argc, char** argv) {
    qtHandler = qInstallMessageHandler(DisplayFailure);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scanview"));
    const QString file = QFileDialog::getOpenFileName(
        nullptr, QStringLiteral("scanview - open a recorded log"), QString(),
        QStringLiteral("Recorded logs (*.Txt *.txt);;All files (*)"));
    if (file.isEmpty()) return 0;
    DataTxt log = OpenDataTxtLog(QFile::encodeName(file).toStdString());
    if (!log.series) {
        Say(log.error);
        QMessageBox::critical(nullptr, QStringLiteral("scanview"),
                              QString::fromStdString(ascii::Printable(log.error)));
        return 2;
    }
    return ShowWindow(log, file.section(QLatin1Char('/'), -1), false);
}
