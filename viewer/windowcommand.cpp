// The plot window over a log: read while shown, followed as it grows, or picked by the operator.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plot/plotmath.h"
#include "plot/plotsettings.h"
#include "plot/plottrace.h"
#include "plot/plotwindow.h"
#include "plot/qttext.h"
#include "viewer/backgroundload.h"
#include "viewer/columnnames.h"
#include "viewer/commands.h"
#include "viewer/datatxtreader.h"
#include "viewer/say.h"

namespace {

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

// The derived lanes of the plot settings' [Math] section and of --math, compiled over the log's
// columns (with --period's period where given): what the window names and what it could not
// take, said on standard error too.
struct DerivedShown {
    std::vector<std::string> names, units, problems;
    std::optional<double> period;
};

DerivedShown DeriveLanes(const scanview::Arguments& a,
                         const std::function<void(std::unique_ptr<DerivedLanes>)>& give) {
    PlotSettings settings = ReadPlotSettings(PlotSettingsPath(), LogColumnNames());
    if (a.period) settings.period = *a.period;
    PlotMath math = CompilePlotMath(settings, LogColumnNames(), kDataTxtColumns, a.math);
    DerivedShown shown{math.Names(), math.Units(), math.problems, a.period};
    // The section's lines are the settings file's; a definition may be --math's.
    for (const std::string& p : math.problems)
        Say(p.rfind("[Math]", 0) == 0 ? PlotSettingsPath() + ": " + p : p);
    give(std::move(math.lanes));
    return shown;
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
                         // The status line follows a few times a second at most: the last
                         // blocks' count is shown now, not at the next key.
                         window.RefreshStatus();
                         done();
                     });
    timer->start();
}

// The plot window over a log, until it is closed: 0, 1 when the log ended in a malformed line,
// 2 when it held no line. A log opened but not read yet is read while the window shows it.
int ShowWindow(DataTxt& log, const QString& name, bool follow, const DerivedShown& math = {}) {
    // Docks match the window to its desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("scanview"));
    QStringList names = ToQStringList(LogColumnNames());
    names << ToQStringList(math.names);
    PlotWindow window(*log.series, names, follow ? PlotWindow::Kind::Live : PlotWindow::Kind::File);
    window.SetXAxis(QStringLiteral("line"), 1);
    if (!math.names.empty() || !math.problems.empty())
        window.SetDerivedLanes(kDataTxtColumns, math.units, ToQStringList(math.problems));
    // The lanes the window was made with, for a test that runs the program.
    PlotTrace("lanes\t" + names.join(QLatin1Char('\t')).toStdString());
    // Shown in the window too; standard error keeps them for a script.
    QStringList problems;
    window.UseSettingsFile(PlotSettingsPath(), &problems);
    for (const QString& p : problems) Say(PlotSettingsPath() + ": " + p.toStdString());
    if (math.period) window.SetPeriod(*math.period);
    window.setWindowTitle(name + QStringLiteral(" - scanview"));
    if (follow) {
        // What keeps following from showing the file, under the plot as well as on standard
        // error: nobody reads the terminal a window was started from.
        auto* problem = new QLabel(&window);
        problem->setWordWrap(true);
        problem->setStyleSheet(QStringLiteral("color: #b00000"));
        problem->hide();
        window.layout()->addWidget(problem);
        auto shown = std::make_shared<std::string>();
        window.SetBeforeFrame([&window, &log, problem, shown] {
            if (log.Follow(!window.Following()) == DataTxt::Change::Restarted) window.NewScan(1);
            const std::string now =
                !log.watch.empty() ? log.watch
                : log.fault != DataTxt::Fault::None
                    ? log.error + " (following waits for the file to start over)"
                    : std::string();
            if (now == *shown) return;
            *shown = now;
            if (!now.empty()) Say(now);
            PlotTrace("problem\t" + ShownText(now));
            problem->setText(QString::fromStdString(ShownText(now)));
            problem->setVisible(!now.empty());
        });
    }
    KeepDetail(window, log);
    auto report = [&] {
        if (log.Unusable()) {
            Say(log.error);
            QMessageBox::critical(&window, window.windowTitle(),
                                  QString::fromStdString(ShownText(log.error)));
            window.close();
            return;
        }
        if (!log.note.empty()) Say(log.note);
        if (log.cancelled)
            Say("reading cancelled after line " + std::to_string(log.lines) +
                "; the lines before it are shown");
        if (log.fault == DataTxt::Fault::None) return;
        // A changed file's message says what the lines shown are; a malformed line's does not.
        const bool line = log.fault == DataTxt::Fault::Line;
        Say(log.error + (line ? " (the lines before it are shown)" : ""));
        QMessageBox::warning(
            &window, window.windowTitle(),
            QString::fromStdString(ShownText(log.error)) +
                (line ? QStringLiteral("\nThe lines before it are shown.") : QString()));
    };
    std::unique_ptr<BackgroundLoad> load;
    if (!follow) LoadInWindow(window, log, load, report);
    window.show();
    QApplication::exec();
    load.reset();
    if (log.Unusable()) return 2;
    return log.fault == DataTxt::Fault::None ? 0 : 1;
}

QString BaseName(const std::string& file) {
    return QString::fromStdString(file).section(QLatin1Char('/'), -1);
}

}  // namespace

int RunWindow(const scanview::Arguments& a, int argc, char** argv) {
    // The window opens at once and fills in as the file is read.
    DataTxt log = OpenDataTxtLog(a.file, [&] { SayWaiting(a.file); });
    if (!log.series) {
        Say(log.error);
        return 2;
    }
    const DerivedShown math =
        DeriveLanes(a, [&](std::unique_ptr<DerivedLanes> d) { log.Derive(std::move(d)); });
    qtHandler = qInstallMessageHandler(DisplayFailure);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scanview"));
    return ShowWindow(log, BaseName(a.file), false, math);
}

int RunFollow(const scanview::Arguments& a, int argc, char** argv) {
    std::unique_ptr<DerivedLanes> derived;
    const DerivedShown math =
        DeriveLanes(a, [&](std::unique_ptr<DerivedLanes> d) { derived = std::move(d); });
    DataTxt log = FollowDataTxt(a.file, std::move(derived));
    if (!log.series) {
        Say(log.error);
        return 2;
    }
    if (!log.watch.empty()) Say(log.watch);
    qtHandler = qInstallMessageHandler(DisplayFailure);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scanview"));
    return ShowWindow(log, BaseName(a.file), true, math);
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
                              QString::fromStdString(ShownText(log.error)));
        return 2;
    }
    return ShowWindow(log, file.section(QLatin1Char('/'), -1), false);
}
