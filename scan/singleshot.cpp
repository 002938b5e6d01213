#include <optional>

#include "scan/recorderstatus.h"
#include "scan/scancontrol.h"
#include "scan/scansteps.h"

namespace {

// After the recording ends, the recorder needs this long before its count is final.
constexpr int kSettleMs = 50;

}  // namespace

void RunSingleShot(ScanContext& ctx) {
    ScanFrontEnd& front = ctx.front;
    Device& dev = ctx.device;
    int32_t count = 0;
    int32_t loops = 0;
    int32_t status = 0;

    front.Present(ShotBegins{});
    int32_t results = dev.rdOptionInt(&ctx.options[optScanStatus], &status);
    if (results == kOptionOk) ctx.state.ledger.statusBits |= status;
    front.Present(ShotWaitStarting{});

    // No pause between passes: the front end's labels are the only sign of life while the window
    // takes no input. The operator can still end a wait whose strobe never comes or whose bit
    // sticks.
    while (results == kOptionOk && count < kScanRecordLimit && (status & kStatusRecording) != 0) {
        if (front.WaitCancelled()) {
            front.Present(ShotWaitCancelled{});
            break;
        }
        ++loops;
        results = dev.rdOptionInt(&ctx.options[optScanRecordCount], &count);
        front.Present(ShotCountPolled{count});
        const int32_t statusResult = dev.rdOptionInt(&ctx.options[optScanStatus], &status);
        if (statusResult == kOptionOk) ctx.state.ledger.statusBits |= status;
        results |= statusResult;
        front.Present(ShotStatusPolled{status, loops});
    }

    ctx.clock.Sleep(kSettleMs);
    results = dev.rdOptionInt(&ctx.options[optScanRecordCount], &count);
    front.Present(ShotCounted{count});
    if (results != kOptionOk) front.Present(ShotCountRefused{results});

    unsigned char* buffer = ctx.buffer.data();
    const bool physMem = front.PhysMemChosen();
    // Only the read call lies between the two samples.
    const int64_t t0 = ctx.clock.Counter();
    const int32_t bytes = physMem ? dev.SendReqScannerBuffer(buffer, kSingleShotPullBytes)
                                  : dev.rdScannerBuffer(buffer, kSingleShotPullBytes);
    const int64_t t1 = ctx.clock.Counter();
    // Wraps instead of overflowing when a counter jumps backwards or far.
    const int64_t counts =
        static_cast<int64_t>(static_cast<uint64_t>(t1) - static_cast<uint64_t>(t0));
    front.Present(ShotRead{bytes, counts, ctx.CounterFrequency});

    const std::optional<int32_t> records = RecordsInRead(bytes);
    if (records) {
        ctx.state.ledger.partialBytes += CutShortBytes(bytes, *records);
        PublishRecords(ctx, *records);
    } else {
        ++ctx.state.ledger.refusedPulls;
        ctx.state.ledger.refusedBytes += bytes;
    }
    ctx.state.Scanning = 0;
    ctx.stream.PublishEnd(ctx.state.ledger);  // the log closes here
    front.Present(ShotEnded{bytes, records, ctx.logPath, ctx.log.Health(), ctx.state.ledger,
                            ctx.summary.Values()});
}
