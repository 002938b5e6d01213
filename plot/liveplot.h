// The live plot of a scanning window: the series and the hand-over that fills it exist from the
// start, so a plot opened mid-scan shows the scan from its first record; the window itself is
// made when it is first opened. Closing the window leaves the scan and the hand-over alone.
// The records the tick hands over are decoded on the plot's timers, never inside the tick.
#pragma once

#include <QString>
#include <memory>

#include "plot/recordfeed.h"
#include "plot/scanseries.h"

class PlotWindow;
class QTimer;

class LivePlot {
  public:
    LivePlot();
    ~LivePlot();

    RecordSink& Sink() { return feed_; }
    // Opens (or raises) the window with this title.
    void Show(const QString& title);
    void Close();
    PlotWindow* Window() { return window_.get(); }

  private:
    ScanSeries series_;
    RecordFeed feed_;
    std::unique_ptr<PlotWindow> window_;
    std::unique_ptr<QTimer> drain_;  // decodes handed-over records while no window draws
};
