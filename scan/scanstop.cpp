#include "scan/scancontrol.h"
#include "scan/scansteps.h"

namespace {

// The recorder needs this long after the stop command before its buffer holds the last records.
constexpr int kDrainWaitMs = 50;
// A board's spool holds a bounded backlog (the simulated one 100,000 records by default); a
// library that keeps delivering must not hold the stop for ever. The drain ends after 2,000,000
// records (1000 full pulls) or 100,000 pulls, whichever comes first; reaching either is said in
// the ledger. Pulls count as well as records: a board that hands out a few records a pull still
// gets emptied.
constexpr int kMaxDrainPulls = 100000;
constexpr int64_t kMaxDrainRecords = 2'000'000;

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

// Whether the board may hold more after a drain pull that returned `bytes`. Where the board's
// description lets the pull's lead word count the records left, that count decides; otherwise a
// pull that brought a record may have left more (a short pull is no sign of an empty board: a
// board may hand out less than it holds).
bool MoreWaiting(const ScanContext& ctx, int32_t bytes) {
    const std::optional<BoardDescription>& d = ctx.board.description;
    if (d && d->leadCountsWaiting && bytes >= kLeadBytes) return ReadInt32(ctx.buffer.data()) > 0;
    return bytes >= kRecordBytes;
}

// What the board still holds after the stop command: one tick, then more pulls until the board
// is empty, a pull fails, or the bound is reached.
void Drain(ScanContext& ctx) {
    ScanState& s = ctx.state;
    int32_t bytes = TickOnce(ctx, true);
    int pulls = 1;
    const int64_t drainedBefore = s.ledger.drained;
    const auto withinBound = [&] {
        return pulls < kMaxDrainPulls && s.ledger.drained - drainedBefore < kMaxDrainRecords;
    };
    for (; !s.ledger.drainFailed && MoreWaiting(ctx, bytes) && s.Scanning != 0 && withinBound();
         ++pulls)
        bytes = PullOnce(ctx, true);
    // Said, not hidden: the board still holds records the stop could not wait for.
    if (!s.ledger.drainFailed && MoreWaiting(ctx, bytes) && !withinBound())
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
        front.Present(StopRefused{result, ctx.state.ledger});
        return;
    }
    ctx.clock.Sleep(kDrainWaitMs);
    Drain(ctx);
    ctx.state.Scanning = 0;

    const LogHealth before = ctx.log.Health();
    ctx.stream.PublishEnd(ctx.state.ledger);  // the log closes here
    const LogStep close{before, ctx.log.Health()};
    front.Present(ScanStopped{ctx.state.FRecordsScanned, ctx.summary.Values(), ctx.logPath,
                              close.after, close.LossChanged(), ctx.state.ledger});
}
