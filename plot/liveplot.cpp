#include "plot/liveplot.h"

#include <QTimer>

#include "plot/plotsettings.h"
#include "plot/plotwindow.h"
#include "plot/recordlanes.h"

LivePlot::LivePlot() : series_(kPlotLanes), feed_(series_), drain_(std::make_unique<QTimer>()) {
    drain_->setInterval(PlotWindow::kFrameMs);
    QObject::connect(drain_.get(), &QTimer::timeout, [this] { feed_.Drain(); });
    drain_->start();
}

LivePlot::~LivePlot() = default;

void LivePlot::Show(const QString& title) {
    if (!window_) {
        QStringList names;
        for (const PlotLane& lane : kPlotLaneTable) names << QString::fromLatin1(lane.name);
        const int64_t* generation = &feed_.GenerationRef();
        window_ = std::make_unique<PlotWindow>(series_, names, PlotWindow::Kind::Live, generation);
        window_->setObjectName(QStringLiteral("LivePlot"));
        window_->UseSettingsFile(PlotSettingsPath());
        window_->SetBeforeFrame([this] {
            feed_.Drain();
            // Numbered from 1, as the log's lines and scanview number them.
            if (window_->View().xOrigin != feed_.Origin() + 1)
                window_->SetXAxis(window_->View().xName, feed_.Origin() + 1);
        });
    }
    window_->setWindowTitle(title);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void LivePlot::Close() {
    if (window_) window_->close();
}
