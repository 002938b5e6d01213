#include "scan/scancontrol.h"
#include "scan/scansteps.h"

namespace {

// The recorder needs this long after the stop command before its buffer holds the last records.
constexpr int kDrainWaitMs = 50;
// A pull with no room left for another record may have left records behind in the board.
constexpr int32_t kFullPullBytes = kTickPullBytes - kRecordBytes + 1;
// A board's spool holds a bounded backlog (the simulated one 100,000 records, 50 full pulls); a
// library that answers "full" for ever must not hold the stop for ever.
constexpr int kMaxDrainPulls = 1000;

class InProgress {
  public:
    explicit InProgress(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~InProgress() { flag_ = before_; }
    InProgress(const InProgress&) = delete;
    InProgress& operator=(const InProgress&) = delete;

  private:
    bool& flag_;
    bool before_;
};

// What the board still holds after the stop command: one tick, then more pulls as long as
// each came back full.
void Drain(ScanContext& ctx) {
    int32_t bytes = TickOnce(ctx, true);
    int pulls = 1;
    for (; bytes >= kFullPullBytes && ctx.state.Scanning != 0 && pulls < kMaxDrainPulls; ++pulls)
        bytes = PullOnce(ctx, true);
    // Said, not hidden: the board still holds records the stop could not wait for.
    if (bytes >= kFullPullBytes && pulls == kMaxDrainPulls) ctx.state.ledger.drainCut = true;
}

}  // namespace

void StopScan(ScanContext& ctx) {
    InProgress stopping(ctx.state.StopInProgress);
    ScanFrontEnd& front = ctx.front;

    front.Present(StopStarting{});
    int32_t run = 0;
    const int32_t result = ctx.device.wrOptionInt(&ctx.options[optScanRun], &run);
    if (result != kOptionOk) {
        front.Present(StopRefused{result});
        return;
    }
    ctx.clock.Sleep(kDrainWaitMs);
    Drain(ctx);
    ctx.state.Scanning = 0;

    const LogHealth before = ctx.log.Health();
    ctx.log.CloseScanLog();
    const LogStep close{before, ctx.log.Health()};
    front.Present(ScanStopped{ctx.state.FRecordsScanned, ctx.log.LastLogged(), ctx.logPath,
                              close.after, close.LossChanged(), ctx.state.ledger});
}
