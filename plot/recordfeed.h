// The hand-over from the scan to the plot: decodes each logged batch's eight doubles into the
// plot's series. No widget code; it runs inside the tick, so it only copies.
#pragma once

#include <array>
#include <cstdint>

#include "plot/recordlanes.h"
#include "plot/scanseries.h"
#include "scan/recordsink.h"

class RecordFeed final : public RecordSink {
  public:
    explicit RecordFeed(ScanSeries& series) : series_(series) {}

    void ScanBegins() override;
    void Records(const unsigned char* buffer, int32_t count) override;

    // Counts the scans begun, so a view can tell that its records were replaced.
    int64_t Generation() const { return generation_; }
    const int64_t& GenerationRef() const { return generation_; }

  private:
    ScanSeries& series_;
    int64_t generation_ = 0;
    std::array<double, kScanBufferRecords * kRecordLanes> rows_;
};
