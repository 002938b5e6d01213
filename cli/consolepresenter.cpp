/*
 * Turns each scan outcome into console lines and typed state for the summary and exit code.
 * Present hands the outcome variant to Visitor through std::visit. Visitor has one overload per
 * alternative; each writes the presenter's private fields and prints through the console. Fail
 * prints every error but keeps only the first. TimeFactorWritten and ServiceUsersCleared arrive
 * outside the variant and have overloads of their own.
 */
#include "cli/consolepresenter.h"

#include "device/options.h"
#include "platform/asciitext.h"
#include "scan/scantexts.h"

// A fresh Visitor is built for every outcome, so it holds no state of its own. As a nested struct
// it reaches the presenter's private members.
struct ConsolePresenter::Visitor {
    ConsolePresenter& p;
    Console& c;

    // --- connection ---
    void operator()(const BootStarted&) { c.Line("connection: Booting ..."); }
    void operator()(const BootFailed& o) {
        // Boot and init failures both overwrite the text and code, so the latest connection
        // failure is the one kept.
        p.connectionError_ = BootErrorText(o.code);
        p.connectionCode_ = o.code;
        c.Line("connection: " + p.connectionError_);
    }
    void operator()(const InitFailed& o) {
        p.connectionError_ = InitErrorText(o.code);
        p.connectionCode_ = o.code;
        c.Line("connection: " + p.connectionError_);
    }
    // The window ends here; so does scanrec, as not connected.
    void operator()(const ResourceCheckFailed&) {
        // The run checks Terminated right after start-up and ends as not connected, before the
        // connection flag is read.
        p.terminated_ = true;
        p.connectionError_ = kTextResourceError;
        c.Line("error: " + p.connectionError_);
    }
    void operator()(const WentOnline& o) {
        p.online_ = true;
        c.Line("connection: " + o.executableName + " - Online Mode");
    }

    // --- start ---
    void operator()(const LogLocked& o) {
        p.logLocked_ = true;
        // The failure's code is 0, so Finish gives the summary an error text but no error code for
        // a locked log.
        p.Fail("log file '" + ascii::Printable(o.path) + "' is being written by process " +
                   Decimal(o.holder),
               0);
    }
    void operator()(const ScanStarting&) {}
    // Once a run: which description holds, and what the run cannot see without one.
    void operator()(const BoardDescribed& o) {
        // Only the first BoardDescribed is printed and kept in board_; every later one is ignored
        // whole.
        if (p.boardSaid_) return;
        p.boardSaid_ = true;
        p.board_ = o.file;
        const std::string path = ascii::Printable(o.file.path);
        if (o.file.description)
            c.Line("board: description " + path);
        else if (!o.file.problem.empty())
            c.Line("board: description " + path + " not used: " + ascii::Printable(o.file.problem));
        else
            c.Line("board: no description beside the board library");
        if (const std::string unseen = UnseenText(o.file.description); !unseen.empty())
            c.Line("board: " + unseen);
    }
    void operator()(const ConfigRefused& o) { p.Fail(kTextConfigRefused, o.results); }
    void operator()(const StartStatusRead& o) { p.status_ = o.status; }
    void operator()(const RecordSizeRead& o) { c.Line("record size: " + Decimal(o.recordSize)); }
    void operator()(const RecorderRunning&) {
        p.ran_ = true;
        p.scanning_ = true;
        // The account is emptied at each run command, so no figures from before it reach the
        // summary.
        p.account_ = {};
    }
    void operator()(const RunRefused& o) { p.Fail(kTextRunRefused, o.results); }
    void operator()(const RecorderArmed&) {}
    void operator()(const PhysMemProbed& o) {
        p.physMem = o.available;
        c.Line(std::string("phys mem: ") +
               (o.available ? "rwPhysMem available!" : "rwPhysMem not available!") + " (" +
               Hex8(o.result) + ")");
    }
    void operator()(const LogOpened& o) {
        p.account_.log = o.log;
        if (o.log.Lost()) c.Line("log: " + ascii::Printable(LossText(o.path, o.log)));
    }
    void operator()(const EndlessRecording&) {}

    // --- tick ---
    void operator()(const StatusPolled& o) {
        // A failed poll leaves the last good status in place instead of clearing it.
        if (o.result == kOptionOk) p.status_ = o.status;
    }
    // Once per change of cause: a log that keeps failing for the same reason is said once, and
    // its count is in the summary.
    void operator()(const Pulled& o) {
        // Each pull overwrites the account with the reported totals rather than adding to them.
        p.account_.recordsScanned = o.recordsScanned;
        p.account_.log = o.log;
        p.account_.last = o.last;
        if (o.causeChanged) c.Line("log: " + ascii::Printable(LossText(o.logPath, o.log)));
    }
    void operator()(const PullDropped& o) {
        // Only the first dropped pull is printed for the presenter's lifetime; later ones print
        // nothing.
        if (p.droppedShown_) return;
        p.droppedShown_ = true;
        c.Line("dropped: " + DroppedText(o.recordSize, o.droppedBytes));
    }
    void operator()(const PullRefused& o) { c.Line("refused: " + RefusedPullText(o.bytes)); }
    void operator()(const PullFailed& o) {
        p.Fail(std::string(kTextScanFailed) + ": " + ResultText(o.code), o.code);
    }

    void operator()(const DrainFailed& o) {
        p.Fail("the stop's drain failed: " + DrainFailedText(o.code), o.code);
    }

    // --- stop ---
    void operator()(const StopStarting&) {}
    void operator()(const StopRefused& o) {
        // The ledger is stored before Fail, so the summary shows it as the refused stop reported
        // it.
        p.account_.ledger = o.ledger;
        p.Fail(kTextStopRefused, o.result);
    }
    void operator()(const ScanStopped& o) {
        p.scanning_ = false;
        // The stop's figures replace the whole account, log health and last record included.
        p.account_ = {o.recordsScanned, o.ledger, o.log, o.last};
        if (o.lossChanged) c.Line("log: " + ascii::Printable(LossText(o.logPath, o.log)));
    }

    // --- single shot ---
    void operator()(const ShotBegins&) {}
    void operator()(const ShotWaitStarting&) {}
    void operator()(const ShotCountPolled& o) { p.shotCount_ = o.count; }
    void operator()(const ShotStatusPolled& o) { p.status_ = o.status; }
    void operator()(const ShotWaitCancelled&) {
        p.waitCancelled_ = true;
        // Prints whatever waitEndedBy holds at that moment; it is "the operator" unless a caller
        // changed it.
        c.Line("wait: " + WaitEndedText(p.waitEndedBy));
    }
    void operator()(const ShotCounted& o) { p.shotCount_ = o.count; }
    void operator()(const ShotCountRefused& o) { p.Fail(kTextUsingError, o.results); }
    void operator()(const ShotRead& o) {
        // The read is kept even when it failed: a negative byte count is the library's result and
        // becomes the failure's code.
        p.shot_ = o;
        if (o.bytes < 0) p.Fail("the read failed: " + ResultText(o.bytes), o.bytes);
    }
    void operator()(const ShotEnded& o) {
        p.scanning_ = false;
        // For a single shot, the scanned count is the ledger's delivered count.
        p.account_ = {o.ledger.delivered, o.ledger, o.log, o.last};
        if (!o.records) c.Line("refused: " + RefusedPullText(o.bytes));
        if (o.log.Lost()) c.Line("log: " + ascii::Printable(LossText(o.logPath, o.log)));
    }

    void operator()(const RecorderDisarmed& o) {
        if (o.result != kOptionOk) p.Fail("the recorder's stop was refused", o.result);
    }
};

void ConsolePresenter::Fail(const std::string& what, int32_t code) {
    console_.Line("error: " + what);
    // Every error is printed, but only the first is stored, so later errors never replace the
    // first cause in the summary.
    if (!failure_) failure_ = Failure{what, code};
}

bool ConsolePresenter::WaitCancelled() {
    // Once cancelWait returns true, the wait stays cancelled and the callback is not asked again;
    // an empty callback never cancels.
    if (!waitCancelled_ && cancelWait && cancelWait()) waitCancelled_ = true;
    return waitCancelled_;
}

void ConsolePresenter::Present(const ScanOutcome& outcome) {
    std::visit(Visitor{*this, console_}, outcome);
}

// A rig that asked for a time factor and did not get it records at another rate than it thinks.
void ConsolePresenter::Present(const TimeFactorWritten& o) {
    // A refused factor becomes a failure carrying the library's result; an accepted one is only
    // printed.
    if (o.result != kOptionOk)
        Fail("time factor " + Decimal(o.factor) + " refused: " + ResultText(o.result), o.result);
    else
        console_.Line("time factor: " + Decimal(o.factor));
}

void ConsolePresenter::Present(const ServiceUsersCleared& o) {
    // Kept whole for the summary; nothing is printed.
    cleared_ = o;
}
