// The values the stop's summary shows as A1, A2 and A3: those of the last record the log took,
// decoded once a batch here rather than by each front end or by the file writer.
#pragma once

#include "scan/recordlog.h"
#include "scan/recordstream.h"

struct SummaryValues {
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
};

class SummaryValuesFeed final : public RecordSubscriber {
  public:
    // Follows what `log` takes: a scan whose log could not be opened, or was never opened,
    // shows zeros. Subscribe it after the log.
    explicit SummaryValuesFeed(const RecordLog& log) : log_(log) {}

    const SummaryValues& Values() const { return values_; }

    // Every scan starts from zeros.
    void Begin(const ScanBegin&) override { values_ = {}; }
    void Batch(const RecordBatch& batch) override;

  private:
    const RecordLog& log_;
    SummaryValues values_;
};
