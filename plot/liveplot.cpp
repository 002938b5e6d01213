#include "plot/liveplot.h"

#include <QTimer>

#include "plot/plotwindow.h"
#include "plot/recordlanes.h"

LivePlot::LivePlot() : series_(kRecordLanes), feed_(series_), drain_(std::make_unique<QTimer>()) {
    drain_->setInterval(PlotWindow::kFrameMs);
    QObject::connect(drain_.get(), &QTimer::timeout, [this] { feed_.Drain(); });
    drain_->start();
}

LivePlot::~LivePlot() = default;

void LivePlot::Show(const QString& title) {
    if (!window_) {
        QStringList names;
        for (const RecordLane& lane : kRecordLaneTable) names << QString::fromLatin1(lane.name);
        const int64_t* generation = &feed_.GenerationRef();
        window_ = std::make_unique<PlotWindow>(series_, names, PlotWindow::Kind::Live, generation);
        window_->setObjectName(QStringLiteral("LivePlot"));
        window_->SetBeforeFrame([this] {
            feed_.Drain();
            if (window_->View().xOrigin != feed_.Origin())
                window_->SetXAxis(window_->View().xName, feed_.Origin());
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
