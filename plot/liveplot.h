// The live plot of a scanning window: a subscriber of the scan's record stream. The window that
// owns it makes it when the plot is first opened, so a program that never shows a plot keeps no
// plot data; a plot opened during a scan shows it from where the stream says it joined, numbered
// as in the scan. Closing the window leaves the scan and the hand-over alone.
// Batches reach the plot by one hand-over, the feed: inside the tick it copies them, and the
// plot's timers (the window's frame, or the drain timer while no window draws) decode them.
// Records older than the ring come back from the log on the plot's frame (OlderDetail).
// The plot settings' derived lanes, read when the plot is made, are lanes of the series after
// the record's; a definition that does not compile is named in the window, the rest are shown.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "plot/olderdetail.h"
#include "plot/plotmath.h"
#include "plot/recordfeed.h"
#include "plot/scanseries.h"
#include "scan/recordlog.h"

class PlotWindow;
class QTimer;

class LivePlot final : public RecordSubscriber {
  public:
    explicit LivePlot(ScanSeries::Limits limits = {});
    ~LivePlot() override;

    // The log the scan writes: records older than the ring are read back from it when the view
    // reaches them (on a thread of the plot's own; see plot/olderdetail.h).
    void ReadOlderFrom(std::function<LogProgress()> progress) {
        older_.SetLog(std::move(progress));
    }
    // Tests: waits for a read back asked for by the last frame.
    void WaitForOlder() { older_.WaitForRead(); }

    // A scan begins, or is joined: the series starts afresh and an open window is told where.
    void Begin(const ScanBegin& begin) override;
    void Batch(const RecordBatch& batch) override { feed_.Batch(batch); }
    // Opens (or raises) the window with this title.
    void Show(const QString& title);
    void Close();

  private:
    void Frame();

    PlotMath math_;  // before the series: it sizes it
    ScanSeries series_;
    RecordFeed feed_;
    OlderDetail older_{series_};
    std::string olderNote_;
    std::unique_ptr<PlotWindow> window_;
    std::unique_ptr<QTimer> drain_;  // decodes handed-over records while no window draws
};
