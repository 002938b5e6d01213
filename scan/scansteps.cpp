#include "scan/scansteps.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "scan/datatxt.h"

namespace {

// The counter value a record carries in the column the board's description names; empty when
// it cannot be a count (negative, not whole, not finite).
std::optional<int64_t> CounterOf(const unsigned char* record, const DataTxtColumn& column) {
    if (column.isInt) {
        const int32_t v = ReadInt32(record + column.offset);
        if (v < 0) return std::nullopt;
        return v;
    }
    const double v = ReadDouble(record + column.offset);
    if (!(v >= 0.0 && v <= static_cast<double>(INT32_MAX)) || v != std::floor(v))
        return std::nullopt;
    return static_cast<int64_t>(v);
}

// Records the counter skipped are gaps; a record whose counter does not move past the highest
// seen (all zeros where the board never filled it, or a repeat) is counted as invented and
// leaves the expected value where it was, so one bad record is counted once.
void CheckCounter(ScanContext& ctx, int32_t records) {
    std::optional<RecordLedger::Counter>& counter = ctx.state.ledger.counter;
    if (!counter || !ctx.board.description || !ctx.board.description->counterColumn) return;
    const DataTxtColumn& column = kDataTxtColumnTable[*ctx.board.description->counterColumn - 1];
    int64_t& next = ctx.state.counterNext;
    for (int32_t k = 0; k < records; ++k) {
        const std::optional<int64_t> v = CounterOf(RecordAt(ctx.buffer.data(), k), column);
        if (!v || *v < next) {
            ++counter->repeats;
            continue;
        }
        counter->gaps += *v - next;
        // The counter wraps after 2^31 - 1.
        next = *v == INT32_MAX ? 0 : *v + 1;
    }
}

}  // namespace

int64_t CutShortBytes(int32_t bytes, int32_t records) {
    const int64_t beyond =
        static_cast<int64_t>(bytes) - kLeadBytes - static_cast<int64_t>(records) * kRecordBytes;
    return beyond > 0 ? beyond : 0;
}

LogStep PublishRecords(ScanContext& ctx, int32_t records) {
    LogStep step{ctx.log.Health(), {}};
    records = std::min(records, kScanBufferRecords);
    CheckCounter(ctx, records);
    ctx.stream.PublishBatch(ctx.buffer.data(), records);
    step.after = ctx.log.Health();
    RecordLedger& ledger = ctx.state.ledger;
    if (records > 0 && ctx.log.InScan()) ledger.delivered += records;
    ledger.logged = step.after.recordsWritten;
    ledger.AddLoss(step.after.lastReason, step.after.recordsLost - step.before.recordsLost);
    return step;
}
