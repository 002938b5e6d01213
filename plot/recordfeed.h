// The hand-over from the scan to the plot, and the only one: a subscriber of the record stream.
// Inside the tick (on the GUI thread) it only copies each batch's records into a bounded pending
// store; the plot's own timer decodes them (Drain) into the plot's lanes (kPlotLaneTable) of the
// series, so the tick never pays for the plot's bookkeeping. No widget code.
// Derived lanes, when given, are the series' lanes after the plot's: evaluated in bulk over what
// each Drain decodes, their state (ddt, integ, lowpass) carried from one drain to the next and
// started afresh with each scan.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/derivedeval.h"
#include "plot/recordlanes.h"
#include "plot/seriesviews.h"
#include "scan/recordstream.h"

class RecordFeed final : public RecordSubscriber {
  public:
    // Records held until the next Drain; when a batch would not fit, the feed drains first.
    static constexpr int32_t kPendingRecords = 8 * kScanBufferRecords;

    // `derived` (may be null) outlives the feed; the series has kPlotLanes + its lanes.
    explicit RecordFeed(SeriesIntake series, DerivedLanes* derived = nullptr);

    // The stream: a scan's begin (from its start, or joined late), its batches.
    void Begin(const ScanBegin& begin) override { JoinScan(begin.joinedAt); }
    void Batch(const RecordBatch& batch) override { Records(batch.buffer, batch.count); }

    void ScanBegins();
    // The plot joins a scan already under way: the next record handed over is record `first`
    // of that scan, and the records before it are not shown.
    void JoinScan(int64_t first);
    // The scan's number of the series' record 0.
    int64_t Origin() const { return origin_; }
    void Records(const unsigned char* buffer, int32_t count);
    // Decodes the pending records into the series.
    void Drain();

    int32_t Pending() const { return pending_; }

  private:
    SeriesIntake series_;
    DerivedLanes* derived_;
    int64_t origin_ = 0;
    int32_t pending_ = 0;
    std::vector<unsigned char> store_;  // kPendingRecords packed records, no lead
    std::vector<double> decoded_;       // the same as the series' lanes, side by side
};
