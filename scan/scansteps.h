// Steps that the start, the stop, the tick and the single shot share.
#pragma once

#include <cstdint>

#include "scan/scancontext.h"

// Publishes records 0..records-1 of the scan buffer on the record stream (the log takes them
// there) and keeps the ledger. Returns the log's health before and after, for the outcome's
// change flags.
struct LogStep {
    LogHealth before;
    LogHealth after;
    bool LossChanged() const {
        return after.Lost() &&
               (after.openFailed != before.openFailed || after.writeFailed != before.writeFailed ||
                after.recordsLost != before.recordsLost);
    }
    bool CauseChanged() const { return after.Lost() && after.lastReason != before.lastReason; }
};
LogStep PublishRecords(ScanContext& ctx, int32_t records);
// Bytes a read of `bytes` delivered beyond the end of its last counted record (of `records`):
// part of a record the log cannot take.
int64_t CutShortBytes(int32_t bytes, int32_t records);

// One pull of an endless scan (the tick's, or the stop's drain): reported, counted, logged.
// Returns the bytes the pull returned, 0 when it carried nothing to log, so that the drain can
// tell a pull that brought records; a failed pull of the drain returns its (negative) result.
int32_t PullOnce(ScanContext& ctx, bool drain);
// The tick: the status poll while asked for, then the pull of an endless scan.
int32_t TickOnce(ScanContext& ctx, bool drain);
