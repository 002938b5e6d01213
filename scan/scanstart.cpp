#include "device/options.h"
#include "scan/scancontrol.h"
#include "scan/scansteps.h"

namespace {

// Option calls succeed with 4; the recorder configuration may also answer 6 (bit 2 is a
// notice, not an error), the run sequence may not.
constexpr int32_t kConfigNotice = 2;

int32_t Write(ScanContext& ctx, OptionEntry e, int32_t value) {
    return ctx.device.wrOptionInt(&ctx.options[e], &value);
}

void StartScan(ScanContext& ctx) {
    ScanState& s = ctx.state;
    ScanFrontEnd& front = ctx.front;

    // A log another recorder is writing stays its own, and its records with it: this scan does
    // not start, rather than record what it could not log. (No scan of this process holds a
    // lock now, which the check would drop.)
    if (!ctx.log.WritesDescriptor()) {
        if (const int holder = RecordLog::LockHolder(ctx.logPath); holder > 0) {
            front.Present(LogLocked{ctx.logPath, holder});
            return;
        }
    }

    s.FRecordsScanned = 0;
    s.ledger = RecordLedger{};
    ctx.log.ForgetLosses();
    front.Present(ScanStarting{});
    // Only what this board's description declares is relied on; the rest stays unknown.
    ctx.board = ctx.device.Description();
    if (const std::optional<BoardDescription>& d = ctx.board.description) {
        s.ledger.overflowBits = d->spoolOverflowBits;
        if (d->counterColumn) s.ledger.counter = RecordLedger::Counter{};
    }
    s.counterNext = 0;
    front.Present(BoardDescribed{ctx.board});

    int32_t results = Write(ctx, optScanInit, 1);
    // After the init write, so that it always goes out with location 0.
    ClearScanDescriptors(ctx.options);
    const bool endless = front.EndlessChosen();
    results |= Write(ctx, optScanRecordLimit, endless ? ctx.endlessRecordLimit : kScanRecordLimit);
    for (const ChannelLink& link : ChannelLinks) {
        ctx.options[link.link].linkValue = ctx.options[link.source].location;
        results |= Write(ctx, link.link, 0);
    }
    results |= Write(ctx, optScanCommit, 1);
    if ((results & ~kConfigNotice) != kOptionOk) {
        front.Present(ConfigRefused{results});
        return;
    }

    s.StatusPolling = 1;
    int32_t status = 0;
    results = ctx.device.rdOptionInt(&ctx.options[optScanStatus], &status);
    front.Present(StartStatusRead{status});
    results |= ctx.device.rdOptionInt(&ctx.options[optScanRecordSize], &s.RecordSize);
    front.Present(RecordSizeRead{s.RecordSize});
    results |= Write(ctx, optScanWaitStrobe, front.StrobeChosen() ? 1 : 0);
    results |= Write(ctx, optScanRun, 1);
    // Whatever the run command answered: the next press must be able to stop the recorder.
    s.Scanning = 1;
    {
        ScanBegin begin;
        begin.recordSize = s.RecordSize;
        if (ctx.board.description) begin.counterColumn = ctx.board.description->counterColumn;
        ctx.stream.PublishBegin(begin);
    }
    front.Present(RecorderRunning{});
    if (results != kOptionOk) {
        front.Present(RunRefused{results});
        return;
    }

    front.Present(RecorderArmed{});
    if (front.PhysMemChosen()) {
        // Capacity 0 only asks whether the path exists; the low 16 bits are 0 when it does.
        const int32_t r = ctx.device.SendReqScannerBuffer(ctx.buffer.data(), 0);
        front.Present(PhysMemProbed{r, (static_cast<uint32_t>(r) & 0xFFFFu) == 0});
    }

    ctx.log.OpenScanLog(ctx.logPath);
    front.Present(LogOpened{ctx.logPath, ctx.log.Health()});

    if (front.EndlessChosen()) {
        front.Present(EndlessRecording{});
        return;
    }
    RunSingleShot(ctx);
}

}  // namespace

void ToggleScan(ScanContext& ctx) {
    if (ctx.FOnline == 0) return;
    ctx.state.StatusPolling = 0;
    if (ctx.state.Scanning == 0)
        StartScan(ctx);
    else
        StopScan(ctx);
}

int32_t DisarmRecorder(ScanContext& ctx) {
    int32_t run = 0;
    const int32_t result = ctx.device.wrOptionInt(&ctx.options[optScanRun], &run);
    ctx.front.Present(RecorderDisarmed{result});
    return result;
}
