#include "app/windowpresenter.h"

#include "scan/scantexts.h"

struct WindowPresenter::Visitor {
    WindowPort& w;

    // --- connection ---
    void operator()(const BootStarted&) { w.SetTitle("Booting ..."); }
    void operator()(const BootFailed& o) { w.SetTitle(BootErrorText(o.code)); }
    void operator()(const InitFailed& o) { w.SetTitle(InitErrorText(o.code)); }
    void operator()(const ResourceCheckFailed&) {
        w.ShowMessage(kTextResourceError, kTextErrorCaption);
        w.Terminate();
    }
    void operator()(const WentOnline& o) { w.SetTitle(o.executableName + " - Online Mode"); }

    // --- start ---
    void operator()(const LogLocked& o) {
        w.SetText(Control::edZusatzinfo,
                  o.path + ": written by process " + Decimal(o.holder) + " - scan not started");
    }
    void operator()(const ScanStarting&) {
        w.SetText(Control::Edit1, "...");
        w.SetEnabled(Control::cbEndlessScan, false);
    }
    // The window's texts say nothing of the board's description; scanrec and the ledger do.
    void operator()(const BoardDescribed&) {}
    void operator()(const ConfigRefused&) { w.ShowMessage(kTextConfigRefused, kTextErrorCaption); }
    void operator()(const StartStatusRead& o) {
        w.SetText(Control::laScannerStatus, Hex8(o.status));
        w.SetText(Control::laScanned, "");
    }
    void operator()(const RecordSizeRead& o) {
        w.SetText(Control::laRecordSize, Decimal(o.recordSize));
    }
    void operator()(const RecorderRunning&) { w.SetText(Control::buScanStart, "Scan Stop"); }
    void operator()(const RunRefused&) { w.ShowMessage(kTextRunRefused, kTextErrorCaption); }
    void operator()(const RecorderArmed&) { w.SetText(Control::Edit1, "..."); }
    void operator()(const PhysMemProbed& o) {
        w.SetText(Control::Edit1, Hex8(o.result));
        w.RepaintWindow();
        w.SetChecked(Control::cbPhysMem, o.available);
        w.SetText(Control::edZusatzinfo,
                  o.available ? "rwPhysMem available!" : "rwPhysMem not available!");
    }
    void operator()(const LogOpened& o) {
        if (o.log.Lost()) w.SetText(Control::edZusatzinfo, LossText(o.path, o.log));
    }
    // The caption says so since the run command already; this second write changes nothing and
    // is kept so the window's updates come in the order they always have.
    void operator()(const EndlessRecording&) { w.SetText(Control::buScanStart, "Scan Stop"); }

    // --- tick ---
    void operator()(const StatusPolled& o) { w.SetText(Control::laScannerStatus, Hex8(o.status)); }
    void operator()(const Pulled& o) {
        w.SetText(Control::laScanned, Decimal(o.recordsScanned));
        if (o.lossChanged) w.SetText(Control::edZusatzinfo, LossText(o.logPath, o.log));
    }
    void operator()(const PullDropped& o) {
        w.SetText(Control::edZusatzinfo, DroppedText(o.recordSize, o.droppedBytes));
    }
    void operator()(const PullRefused& o) {
        w.SetText(Control::edZusatzinfo, RefusedPullText(o.bytes));
    }
    void operator()(const PullFailed& o) { w.ShowMessage(ResultText(o.code), kTextScanFailed); }

    // The stop goes on; the board still holds what the failed pull would have brought.
    void operator()(const DrainFailed& o) {
        w.SetText(Control::edZusatzinfo, DrainFailedText(o.code));
    }

    // --- stop ---
    void operator()(const StopStarting&) { w.SetEnabled(Control::cbEndlessScan, true); }
    void operator()(const StopRefused&) { w.ShowMessage(kTextStopRefused, kTextErrorCaption); }
    void operator()(const ScanStopped& o) {
        w.SetText(Control::buScanStart, "Scan Start");
        if (o.lossChanged) w.SetText(Control::edZusatzinfo, LossText(o.logPath, o.log));
        std::string summary = SummaryText(o.recordsScanned, o.last.a1, o.last.a2, o.last.a3);
        if (o.log.Lost()) summary += LossText(o.logPath, o.log) + "\n";
        // The scan's account, beside the count it explains, before the box waits for OK.
        w.SetToolTip(Control::laScanned, "Records: " + LedgerText(o.ledger));
        w.ShowMessage(summary, kTextSummaryCaption);
    }

    // --- single shot ---
    void operator()(const ShotBegins&) { w.SetEnabled(Control::buScanStart, false); }
    void operator()(const ShotWaitStarting&) {
        w.SetText(Control::laCntr, "");
        w.SetText(Control::laScanned, "");
        w.SetText(Control::laScannerStatus, "");
    }
    void operator()(const ShotCountPolled& o) {
        w.SetText(Control::laScanned, Decimal(o.count));
        w.RepaintNow(Control::laScanned);
    }
    void operator()(const ShotStatusPolled& o) {
        w.SetText(Control::laScannerStatus, Hex8(o.status));
        w.RepaintNow(Control::laScannerStatus);
        w.SetText(Control::laCntr, Decimal(o.loops));
        w.RepaintNow(Control::laCntr);
    }
    // Nothing later in the scan writes the title, so the note stays in view.
    void operator()(const ShotWaitCancelled&) { w.SetTitle(WaitEndedText("the operator")); }
    void operator()(const ShotCounted& o) {
        w.SetText(Control::laScanned, Decimal(o.count));
        w.SetEnabled(Control::buScanStart, true);
        // The same text once more, after the button: kept so the window's updates come in the
        // order they always have (the trace sees every write).
        w.SetText(Control::laScanned, Decimal(o.count));
    }
    void operator()(const ShotCountRefused&) { w.ShowMessage(kTextUsingError, kTextErrorCaption); }
    void operator()(const ShotRead& o) {
        w.SetText(Control::edZusatzinfo, ResolutionText(o.counterFrequency));
        w.SetText(Control::Edit1, ReadTimeText(o.bytes, o.counts, o.counterFrequency));
    }
    void operator()(const ShotEnded& o) {
        w.SetText(Control::buScanStart, "Scan Start");
        w.SetEnabled(Control::cbEndlessScan, true);
        // The resolution text shown at the read replaced any earlier loss report.
        std::string info = o.records ? "" : RefusedPullText(o.bytes);
        if (o.log.Lost()) info += (info.empty() ? "" : "; ") + LossText(o.logPath, o.log);
        if (!info.empty()) w.SetText(Control::edZusatzinfo, info);
        w.SetToolTip(Control::laScanned, "Records: " + LedgerText(o.ledger));
    }

    // The window never disarms on its own: the next press stops the recorder.
    void operator()(const RecorderDisarmed&) {}
};

void WindowPresenter::Present(const ScanOutcome& outcome) {
    std::visit(Visitor{window_}, outcome);
}

void WindowPresenter::TimeFactorWriting(int32_t factor) {
    window_.SetTitle(std::to_string(factor));
}

// A refused write is not reported: the title already shows the new position.
void WindowPresenter::Present(const TimeFactorWritten&) {}

void WindowPresenter::ServiceUsersClearing() {
    window_.SetText(Control::Edit1, "ClearServiceUsers siehe Titelzeile!");
}

void WindowPresenter::Present(const ServiceUsersCleared& outcome) {
    window_.SetTitle(Hex8(outcome.result));
}
