// Steps that the start, the stop, the tick and the single shot share.
#pragma once

#include <cstdint>

#include "scan/scancontext.h"

// The stop of an active scan (Scanning 1): stop command, drain tick, close, summary. Marks the
// stop as in progress until it returns, its boxes included.
void ScanStop(ScanContext& ctx);

// Shows lost log data in edZusatzinfo as it happens: construct before a log call, Report()
// after it. The text is rewritten only when the loss first appears or its count moved.
class LogLossWatch {
  public:
    explicit LogLossWatch(const RecordLog& log);
    void Report(WindowPort& window) const;

  private:
    const RecordLog& log_;
    bool openFailed_, writeFailed_;
    int64_t recordsLost_;
};
