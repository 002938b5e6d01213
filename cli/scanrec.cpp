#include "cli/scanrec.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>

#include "app/formlayout.h"
#include "cli/consolewindow.h"
#include "cli/exitcodes.h"
#include "cli/metereddevice.h"
#include "cli/progress.h"
#include "cli/summary.h"
#include "scan/scancontrol.h"
#include "scan/scanrecord.h"
#include "scan/scantexts.h"
#include "service/service.h"
#include "startup/loadsettings.h"
#include "startup/programfiles.h"
#include "startup/startup.h"

namespace {

// The boxes that say the scan went wrong; the summary box ("Messergebnis") does not.
int ErrorBoxes(const ConsoleWindow& window) {
    int n = 0;
    for (const ConsoleWindow::Box& b : window.Boxes())
        n += b.caption == "Error" || b.caption == "Fehler beim Scan";
    return n;
}

int64_t Number(const std::string& text) {
    int64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

const char* CommandName(Command c) {
    switch (c) {
        case Command::Endless:
            return "endless";
        case Command::Single:
            return "single";
        case Command::ClearUsers:
            return "clear-users";
        default:
            return "";
    }
}

class Run {
  public:
    Run(const ScanrecOptions& o, Device& device, Clock& clock, ScanrecIo io)
        : o_(o),
          clock_(clock),
          io_(io),
          window_(io.console),
          metered_(device, clock),
          ctx_(metered_, clock, window_),
          meter_(io.console, !o.quiet) {
        ctx_.logPath = o.outPath;
        summary_.command = CommandName(o.command);
    }

    int Execute(const std::string& executablePath);

  private:
    // Counts per second; 1 where the clock reported none, so that deadlines still pass.
    int64_t Frequency() const { return ctx_.CounterFrequency > 0 ? ctx_.CounterFrequency : 1; }
    double Since(int64_t t0) {
        return static_cast<double>(clock_.Counter() - t0) / static_cast<double>(Frequency());
    }
    void Endless();
    void Single();
    void Progress(int64_t t0, std::optional<double> total, int64_t records);
    int Finish(int code);
    void PrintSummary();

    const ScanrecOptions& o_;
    Clock& clock_;
    ScanrecIo io_;
    ConsoleWindow window_;
    MeteredDevice metered_;
    ScanContext ctx_;
    ProgressMeter meter_;
    RunSummary summary_;
    int errorsBefore_ = 0;
};

int Run::Execute(const std::string& executablePath) {
    const std::string ini = o_.settingsPath.empty()
                                ? SettingsFileFor(ExecutableFolder(executablePath) + "scanbench")
                                : o_.settingsPath;
    try {
        RunStartup(ctx_, executablePath, ini);
    } catch (const std::exception& e) {
        // As the window's error display: the connection is not attempted.
        io_.console.Line(std::string("scanrec: ") + e.what());
    }
    // A failed resource check asks the window to close at once: nothing further happens.
    if (window_.TerminateRequested()) return Finish(kExitNotConnected);
    summary_.connected = ctx_.FOnline != 0;

    // The slider and ClearUser act whatever the connection, as in the window.
    if (o_.timeFactor) {
        window_.SetPosition(*o_.timeFactor);
        sbTimeFactorChange(ctx_.device, window_, ctx_.options);
    }
    if (o_.command == Command::ClearUsers) {
        buClearUserClick(ctx_.device, window_);
        summary_.clearUsersResult = window_.Title();
        return Finish(summary_.connected ? kExitDone : kExitNotConnected);
    }
    if (!summary_.connected) return Finish(kExitNotConnected);
    if (io_.signals.Received() > 0) {
        io_.console.Line("scanrec: ended by a signal before the scan started");
        return Finish(kExitDone);
    }

    window_.SetChecked(Control::cbEndlessScan, o_.command == Command::Endless);
    window_.SetChecked(Control::cbWaitForStrobe, o_.strobe);
    window_.SetChecked(Control::cbPhysMem, o_.physMem);
    errorsBefore_ = ErrorBoxes(window_);
    if (o_.command == Command::Endless)
        Endless();
    else
        Single();

    meter_.Finish();
    window_.PrintRunningLabels();
    const LogHealth& health = ctx_.log.Health();
    summary_.recordsLogged = health.recordsWritten;
    summary_.recordsLost = health.recordsLost;
    summary_.bytesDropped = ctx_.state.DroppedBytes;
    if (health.Lost())
        summary_.lossReason = health.reason;
    else if (ctx_.state.DroppedBytes > 0)
        summary_.lossReason = DroppedText(ctx_.state.RecordSize, ctx_.state.DroppedBytes);
    summary_.a1 = ctx_.log.LastLogged().a1;
    summary_.a2 = ctx_.log.LastLogged().a2;
    summary_.a3 = ctx_.log.LastLogged().a3;
    summary_.status = window_.Text(Control::laScannerStatus);
    if (summary_.status.size() != 8) summary_.status.clear();  // "---" or "": none read

    // A stop the board refused leaves the scan running: that failed too.
    const bool failed = ErrorBoxes(window_) > errorsBefore_ || ctx_.state.Scanning != 0;
    const bool lost = health.Lost() || ctx_.state.DroppedBytes > 0;
    return Finish(failed ? kExitScanFailed : lost ? kExitNotLogged : kExitDone);
}

void Run::Progress(int64_t t0, std::optional<double> total, int64_t records) {
    ProgressSample s;
    s.elapsed = Since(t0);
    s.total = total;
    s.records = records;
    s.status = window_.Text(Control::laScannerStatus);
    s.lost = ctx_.log.Health().recordsLost;
    meter_.Update(s);
}

void Run::Endless() {
    buScanStartClick(ctx_);
    const int64_t f = Frequency();
    const int64_t t0 = clock_.Counter();
    const int64_t end = t0 + static_cast<int64_t>(o_.seconds * static_cast<double>(f));
    // The window's timer period; at least one count on a coarse clock, never a loop without a wait.
    const int64_t period = std::max<int64_t>(1, f * kTimerIntervalMs / 1000);
    int64_t next = t0 + period;
    bool signalled = false;
    // Ends at the deadline, at a signal, or when the scan ended or failed by itself.
    while (ctx_.state.Scanning != 0 && ErrorBoxes(window_) == errorsBefore_) {
        int64_t now = clock_.Counter();
        if (io_.signals.Received() > 0) {
            signalled = true;
            break;
        }
        if (now >= end) break;
        if (now < next) {
            const int64_t wait = std::min(next, end) - now;
            const int ms = static_cast<int>((wait * 1000 + f - 1) / f);
            if (io_.wait)
                io_.wait(ms);
            else
                io_.signals.Wait(ms);
            continue;
        }
        TimerTimer(ctx_);
        // Like the window's timer: a late tick is not made up for.
        next += period;
        if (next <= now) next = now + period;
        Progress(t0, o_.seconds, ctx_.state.FRecordsScanned);
    }
    if (signalled) io_.console.Line("scanrec: signal received, stopping the scan");
    // Scan Stop; further signals only add bytes to the pipe and cut nothing short.
    if (ctx_.state.Scanning != 0) buScanStartClick(ctx_);
    summary_.recordsScanned = ctx_.state.FRecordsScanned;
}

void Run::Single() {
    std::optional<int64_t> waitStart;
    window_.cancelWait = [this, &waitStart] {
        const int64_t now = clock_.Counter();
        if (!waitStart) waitStart = now;
        Progress(*waitStart, o_.timeout, Number(window_.Text(Control::laScanned)));
        if (io_.signals.Received() > 0) return true;
        return o_.timeout && Since(*waitStart) >= *o_.timeout;
    };
    buScanStartClick(ctx_);
    window_.cancelWait = nullptr;
    summary_.waitCancelled = window_.WaitWasCancelled();
    if (metered_.Reads() == 0) return;  // the start was refused: no shot
    const MeteredDevice::Read& read = metered_.LastRead();
    summary_.bytesRead = read.result;
    summary_.recordsScanned = RecordsInRead(read.result).value_or(0);
    const double f = ctx_.CounterFrequency > 0 ? static_cast<double>(ctx_.CounterFrequency) : 0.0;
    const double seconds = static_cast<double>(read.counts) / f;
    summary_.readTimeMs = seconds * 1000.0;
    summary_.megabytesPerSecond = read.result * 1e-6 / seconds;
}

int Run::Finish(int code) {
    summary_.exitCode = code;
    PrintSummary();
    return code;
}

void Run::PrintSummary() {
    std::string text;
    if (o_.json) {
        text = JsonSummary(summary_) + "\n";
    } else if (o_.command == Command::ClearUsers) {
        text = summary_.clearUsersResult + "\n";
    } else if (o_.command == Command::Endless) {
        for (const ConsoleWindow::Box& b : window_.Boxes())
            if (b.caption == "Messergebnis") text = b.text;
    } else if (summary_.bytesRead) {
        text = window_.Text(Control::Edit1) + "\n";
        if (ctx_.log.Health().Lost()) text += ctx_.log.LossText() + "\n";
    }
    std::fputs(text.c_str(), io_.summary);
    std::fflush(io_.summary);
}

}  // namespace

int RunScanrec(const ScanrecOptions& options, Device& device, Clock& clock,
               const std::string& executablePath, ScanrecIo io) {
    // Off the stack: the context holds the 144 KB scan buffer.
    auto run = std::make_unique<Run>(options, device, clock, io);
    return run->Execute(executablePath);
}
