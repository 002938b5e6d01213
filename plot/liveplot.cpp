#include "plot/liveplot.h"

#include <QTimer>

#include "plot/plotsettings.h"
#include "plot/plotwindow.h"
#include "plot/recordlanes.h"

namespace {

// Numbered from 1, as the log's lines and scanview number them.
int64_t AxisOrigin(int64_t firstRecord) {
    return firstRecord + 1;
}

}  // namespace

LivePlot::LivePlot(ScanSeries::Limits limits)
    : series_(kPlotLanes, limits), feed_(series_), drain_(std::make_unique<QTimer>()) {
    drain_->setInterval(PlotWindow::kFrameMs);
    QObject::connect(drain_.get(), &QTimer::timeout, [this] { feed_.Drain(); });
    drain_->start();
}

LivePlot::~LivePlot() = default;

void LivePlot::Begin(const ScanBegin& begin) {
    feed_.Begin(begin);
    older_.ScanBegins(begin.joinedAt);
    if (window_) window_->NewScan(AxisOrigin(begin.joinedAt));
}

void LivePlot::Show(const QString& title) {
    if (!window_) {
        QStringList names;
        for (const PlotLane& lane : kPlotLaneTable) names << QString::fromLatin1(lane.name);
        window_ = std::make_unique<PlotWindow>(series_, names, PlotWindow::Kind::Live);
        window_->setObjectName(QStringLiteral("LivePlot"));
        window_->UseSettingsFile(PlotSettingsPath());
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
    if (changed || older_.Note() != olderNote_) {
        olderNote_ = older_.Note();
        window_->DetailChanged(QString::fromStdString(olderNote_));
    }
}

void LivePlot::Close() {
    if (window_) window_->close();
}
