// The live plot of a scanning window: a subscriber of the scan's record stream. The window that
// owns it makes it when the plot is first opened, so a program that never shows a plot keeps no
// plot data; a plot opened during a scan shows it from where the stream says it joined, numbered
// as in the scan. Closing the window leaves the scan and the hand-over alone.
// Batches reach the plot by one hand-over, the feed: inside the tick it copies them, and the
// plot's timers (the window's frame, or the drain timer while no window draws) decode them.
#pragma once

#include <QString>
#include <memory>

#include "plot/recordfeed.h"
#include "plot/scanseries.h"

class PlotWindow;
class QTimer;

class LivePlot final : public RecordSubscriber {
  public:
    LivePlot();
    ~LivePlot() override;

    // A scan begins, or is joined: the series starts afresh and an open window is told where.
    void Begin(const ScanBegin& begin) override;
    void Batch(const RecordBatch& batch) override { feed_.Batch(batch); }
    // Opens (or raises) the window with this title.
    void Show(const QString& title);
    void Close();

  private:
    ScanSeries series_;
    RecordFeed feed_;
    std::unique_ptr<PlotWindow> window_;
    std::unique_ptr<QTimer> drain_;  // decodes handed-over records while no window draws
};
