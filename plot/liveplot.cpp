/*
 * Builds the live plot's pieces in order: derived-lane math from the settings file, a series sized
 * for the record lanes plus the derived ones, and a feed into it. A drain timer decodes batches at
 * the frame interval. Show makes the window only on first use and hooks Frame before each drawn
 * frame. Frame drains the feed, then lets OlderDetail place log reads that arrived and ask for new
 * ones.
 */
#include "plot/liveplot.h"

#include <QTimer>

#include "plot/plotsettings.h"
#include "plot/plotwindow.h"
#include "plot/qttext.h"
#include "plot/recordlanes.h"

namespace {

std::vector<std::string> RecordLaneNames() {
    std::vector<std::string> names;
    for (const PlotLane& lane : kPlotLaneTable) names.emplace_back(lane.name);
    return names;
}

// The settings' problems other than the [Math] section's are the window's to name.
PlotMath ReadPlotMath() {
    // The same lane names serve to read the settings and to compile the [Math] definitions against
    // them.
    const std::vector<std::string> names = RecordLaneNames();
    return CompilePlotMath(ReadPlotSettings(PlotSettingsPath(), names), names, kDataTxtColumns);
}

// Numbered from 1, as the log's lines and scanview number them.
int64_t AxisOrigin(int64_t firstRecord) {
    // Record 0 of the scan is shown as 1.
    return firstRecord + 1;
}

}  // namespace

LivePlot::LivePlot(ScanSeries::Limits limits)
    : math_(ReadPlotMath()),
      series_(kPlotLanes + math_.Lanes(), limits),
      feed_(series_, math_.lanes.get()),
      drain_(std::make_unique<QTimer>()) {
    drain_->setInterval(PlotWindow::kFrameMs);
    QObject::connect(drain_.get(), &QTimer::timeout, [this] { feed_.Drain(); });
    drain_->start();
}

LivePlot::~LivePlot() = default;

void LivePlot::Begin(const ScanBegin& begin) {
    feed_.Begin(begin);
    // Cancels any read back of the previous scan and forgets its asked and refused ranges and its
    // note.
    older_.ScanBegins(begin.joinedAt);
    if (window_) window_->NewScan(AxisOrigin(begin.joinedAt));
}

void LivePlot::Show(const QString& title) {
    if (!window_) {
        QStringList names;
        for (const PlotLane& lane : kPlotLaneTable) names << QString::fromLatin1(lane.name);
        for (const std::string& name : math_.Names()) names << QString::fromStdString(name);
        window_ = std::make_unique<PlotWindow>(series_, names, PlotWindow::Kind::Live);
        window_->setObjectName(QStringLiteral("LivePlot"));
        window_->SetDerivedLanes(kPlotLanes, math_.Units(), ToQStringList(math_.problems));
        window_->UseSettingsFile(PlotSettingsPath());
        // A window opened mid-scan numbers records from where the feed says the stream joined.
        window_->NewScan(AxisOrigin(feed_.Origin()));
        window_->SetBeforeFrame([this] { Frame(); });
    }
    window_->setWindowTitle(title);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void LivePlot::Frame() {
    feed_.Drain();
    const PlotView& view = window_->View();
    const bool changed = older_.Frame(view.x0, view.x1);
    // The window is told only when records were placed or dropped, or when the note's text
    // differs, so an idle frame does no extra work.
    if (changed || older_.Note() != olderNote_) {
        olderNote_ = older_.Note();
        window_->DetailChanged(QString::fromStdString(olderNote_));
    }
}

void LivePlot::Close() {
    if (window_) window_->close();
}
