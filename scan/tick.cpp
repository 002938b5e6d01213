#include <optional>

#include "scan/scancontrol.h"
#include "scan/scansteps.h"

namespace {

// Gives the recorder time to fill while its data cannot be counted.
constexpr int kNoRecordSizePauseMs = 10;

void PollStatus(ScanContext& ctx) {
    // A failed read may leave the word unwritten; it then reads 0, not noise.
    int32_t status = 0;
    const int32_t result = ctx.device.rdOptionInt(&ctx.options[optScanStatus], &status);
    // Only while a scan runs: the tick keeps polling after a single shot, into the next start.
    if (result == kOptionOk && ctx.state.Scanning != 0) ctx.state.ledger.statusBits |= status;
    ctx.front.Present(StatusPolled{status, result});
    if (result != kOptionOk) ctx.state.StatusPolling = 0;
}

void CountAndLog(ScanContext& ctx, int32_t bytes, int32_t records, bool drain) {
    ScanState& s = ctx.state;
    if (s.RecordSize <= 0) {
        ctx.clock.Sleep(kNoRecordSizePauseMs);
        // Still dropped, as the recorder's size cannot count them, but never without a word.
        s.ledger.droppedBytes += bytes;
        ctx.front.Present(PullDropped{s.RecordSize, s.ledger.droppedBytes});
        return;
    }
    // Two divisors on purpose: the count trusts the recorder's record size, the log the 72-byte
    // layout it can format; with a size other than 72 the two figures differ, as they should.
    s.FRecordsScanned += bytes / s.RecordSize;
    if (drain) s.ledger.drained += records;
    s.ledger.partialBytes += CutShortBytes(bytes, records);
    const LogStep step = PublishRecords(ctx, records);
    ctx.front.Present(Pulled{bytes, records, s.FRecordsScanned, drain, ctx.logPath, step.after,
                             step.LossChanged(), step.CauseChanged(), ctx.summary.Values()});
}

// Stops the scan and then reports the library's result. A stop already under way (its drain
// and boxes included) or a report still open owns the failure: the pull is then dropped, so
// stops and boxes never nest and the log is closed once. It carried no records.
void ReportFailedPull(ScanContext& ctx, int32_t result) {
    ScanState& s = ctx.state;
    if (s.StopInProgress || s.PullErrorBoxOpen) return;
    if (s.Scanning != 0) {
        s.StatusPolling = 0;
        StopScan(ctx);
    }
    s.PullErrorBoxOpen = true;
    ctx.front.Present(PullFailed{result});
    s.PullErrorBoxOpen = false;
}

}  // namespace

int32_t PullOnce(ScanContext& ctx, bool drain) {
    unsigned char* buffer = ctx.buffer.data();
    const int32_t bytes = ctx.front.PhysMemChosen()
                              ? ctx.device.SendReqScannerBuffer(buffer, kTickPullBytes)
                              : ctx.device.rdScannerBuffer(buffer, kTickPullBytes);
    if (bytes < 0) {
        if (drain) {
            // Its own outcome: the stop under way owns the scan's end, and the records the
            // board still holds are not pulled.
            ctx.state.ledger.drainFailed = bytes;
            ctx.front.Present(DrainFailed{bytes});
            return bytes;
        }
        ReportFailedPull(ctx, bytes);
        return 0;
    }
    // Up to the buffer's end a result above the request is data like any other; beyond it the
    // read is refused, and the scan goes on.
    const std::optional<int32_t> records = RecordsInRead(bytes);
    if (!records) {
        ++ctx.state.ledger.refusedPulls;
        ctx.state.ledger.refusedBytes += bytes;
        ctx.front.Present(PullRefused{bytes});
        return 0;
    }
    if (bytes > 0) CountAndLog(ctx, bytes, *records, drain);
    // Dropped for want of a record size: nothing to log, and nothing the drain could count by
    // (each such pull also pauses), so the drain does not go on for it.
    return ctx.state.RecordSize > 0 ? bytes : 0;
}

int32_t TickOnce(ScanContext& ctx, bool drain) {
    if (ctx.FOnline == 0) return 0;
    if (ctx.state.StatusPolling != 0) PollStatus(ctx);
    if (!ctx.front.EndlessChosen() || ctx.state.Scanning == 0) return 0;
    return PullOnce(ctx, drain);
}

std::optional<int32_t> ReadRecorderStatus(ScanContext& ctx) {
    if (ctx.FOnline == 0) return std::nullopt;
    int32_t status = 0;
    if (ctx.device.rdOptionInt(&ctx.options[optScanStatus], &status) != kOptionOk)
        return std::nullopt;
    return status;
}

void PullTick(ScanContext& ctx) {
    TickOnce(ctx, false);
}
