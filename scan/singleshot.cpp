#include <optional>
#include <string>

#include "scan/scancontrol.h"
#include "scan/scansteps.h"
#include "scan/scantexts.h"

namespace {

constexpr int32_t kStatusRecording = 4;  // status bit: the recorder is still recording
// After the recording ends, the recorder needs this long before its count is final.
constexpr int kSettleMs = 50;

}  // namespace

void RunSingleShot(ScanContext& ctx) {
    WindowPort& w = ctx.window;
    Device& dev = ctx.device;
    int32_t count = 0;
    int32_t loops = 0;
    int32_t status = 0;

    w.SetEnabled(Control::buScanStart, false);
    int32_t results = dev.rdOptionInt(&ctx.options[optScanStatus], &status);
    w.SetText(Control::laCntr, "");
    w.SetText(Control::laScanned, "");
    w.SetText(Control::laScannerStatus, "");

    // No pause between passes: the labels are the only sign of life while the window takes no
    // input. The operator can still end a wait whose strobe never comes or whose bit sticks.
    bool cancelled = false;
    while (results == kOptionOk && count < kScanRecordLimit && (status & kStatusRecording) != 0) {
        if (w.WaitCancelled()) {
            cancelled = true;
            break;
        }
        ++loops;
        results = dev.rdOptionInt(&ctx.options[optScanRecordCount], &count);
        w.SetText(Control::laScanned, Decimal(count));
        w.RepaintNow(Control::laScanned);
        results |= dev.rdOptionInt(&ctx.options[optScanStatus], &status);
        w.SetText(Control::laScannerStatus, Hex8(status));
        w.RepaintNow(Control::laScannerStatus);
        w.SetText(Control::laCntr, Decimal(loops));
        w.RepaintNow(Control::laCntr);
    }
    // Nothing later in the scan writes the title, so the note stays in view.
    if (cancelled) w.SetTitle("Wait for the Scanner ended by the operator!");

    ctx.clock.Sleep(kSettleMs);
    results = dev.rdOptionInt(&ctx.options[optScanRecordCount], &count);
    w.SetText(Control::laScanned, Decimal(count));
    w.SetEnabled(Control::buScanStart, true);
    // The same text once more, after the button: kept so the window's updates come in the order
    // they always have (the trace and the console port see every write).
    w.SetText(Control::laScanned, Decimal(count));
    if (results != kOptionOk) w.ShowMessage("Error at Using the Scanner!", "Error");

    unsigned char* buffer = ctx.log.Buffer();
    bool physMem = w.Checked(Control::cbPhysMem);
    // Only the read call lies between the two samples.
    int64_t t0 = ctx.clock.Counter();
    int32_t bytes = physMem ? dev.SendReqScannerBuffer(buffer, kSingleShotPullBytes)
                            : dev.rdScannerBuffer(buffer, kSingleShotPullBytes);
    int64_t t1 = ctx.clock.Counter();
    // Wraps instead of overflowing when a counter jumps backwards or far.
    int64_t counts = static_cast<int64_t>(static_cast<uint64_t>(t1) - static_cast<uint64_t>(t0));

    w.SetText(Control::edZusatzinfo, ResolutionText(ctx.CounterFrequency));
    w.SetText(Control::Edit1, ReadTimeText(bytes, counts, ctx.CounterFrequency));
    const std::optional<int32_t> records = RecordsInRead(bytes);
    if (records) {
        ctx.log.LogScanRecords(*records);
        if (ctx.sink) ctx.sink->Records(buffer, *records);
    }

    w.SetText(Control::buScanStart, "Scan Start");
    ctx.state.Scanning = 0;
    w.SetEnabled(Control::cbEndlessScan, true);
    ctx.log.CloseScanLog();
    // The resolution text above replaced any earlier loss report.
    std::string info = records ? "" : RefusedPullText(bytes);
    if (ctx.log.Health().Lost()) info += (info.empty() ? "" : "; ") + ctx.log.LossText();
    if (!info.empty()) w.SetText(Control::edZusatzinfo, info);
}
