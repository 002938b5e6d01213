#include "scan/scansteps.h"

#include <algorithm>

LogStep LogRecords(ScanContext& ctx, int32_t records) {
    LogStep step{ctx.log.Health(), {}};
    records = std::min(records, kScanBufferRecords);
    ctx.log.LogScanRecords(records);
    if (ctx.sink) ctx.sink->Records(ctx.log.Buffer(), records);
    step.after = ctx.log.Health();
    RecordLedger& ledger = ctx.state.ledger;
    if (records > 0 && ctx.log.InScan()) ledger.delivered += records;
    ledger.logged = step.after.recordsWritten;
    ledger.AddLoss(step.after.lastReason, step.after.recordsLost - step.before.recordsLost);
    return step;
}
