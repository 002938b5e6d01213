// The live plot of a scanning window. The window that owns it makes it when the plot is first
// opened, so a program that never shows a plot keeps no plot data; a plot opened during a scan
// shows it from that moment on, numbered as in the scan. Closing the window leaves the scan and
// the hand-over alone.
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

    // Subscribes to the scan's record stream; a scan under way is joined where it stands.
    RecordSubscriber& Subscriber() { return feed_; }
    // Opens (or raises) the window with this title.
    void Show(const QString& title);
    void Close();

  private:
    ScanSeries series_;
    RecordFeed feed_;
    std::unique_ptr<PlotWindow> window_;
    std::unique_ptr<QTimer> drain_;  // decodes handed-over records while no window draws
};
