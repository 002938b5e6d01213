#include "scan/scancontrol.h"
#include "scan/scansteps.h"

namespace {

// The recorder needs this long after the stop command before its buffer holds the last records.
constexpr int kDrainWaitMs = 50;
// A board's spool holds a bounded backlog (the simulated one 100,000 records, 50 full pulls); a
// library that keeps delivering must not hold the stop for ever: 1000 pulls are up to 2,000,000
// records, and reaching the bound is said in the ledger.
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

// Whether the board may hold more after a drain pull that returned `bytes`: the pull brought a
// record, or the board's description lets its lead word say records still wait. A short pull
// is no sign of an empty board: a board may hand out less than it holds.
bool MoreWaiting(const ScanContext& ctx, int32_t bytes) {
    if (bytes >= kRecordBytes) return true;
    const std::optional<BoardDescription>& d = ctx.board.description;
    return d && d->leadCountsWaiting && bytes >= kLeadBytes && ReadInt32(ctx.log.Buffer()) > 0;
}

// What the board still holds after the stop command: one tick, then more pulls until the board
// is empty, a pull fails, or the bound is reached.
void Drain(ScanContext& ctx) {
    ScanState& s = ctx.state;
    int32_t bytes = TickOnce(ctx, true);
    int pulls = 1;
    for (; !s.ledger.drainFailed && MoreWaiting(ctx, bytes) && s.Scanning != 0 &&
           pulls < kMaxDrainPulls;
         ++pulls)
        bytes = PullOnce(ctx, true);
    // Said, not hidden: the board still holds records the stop could not wait for.
    if (!s.ledger.drainFailed && MoreWaiting(ctx, bytes) && pulls == kMaxDrainPulls)
        s.ledger.drainCut = true;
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
