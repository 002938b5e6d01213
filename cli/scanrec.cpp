#include "cli/scanrec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "cli/consolepresenter.h"
#include "cli/exitcodes.h"
#include "cli/progress.h"
#include "cli/summary.h"
#include "cli/summaryfile.h"
#include "platform/asciitext.h"
#include "scan/scancontrol.h"
#include "scan/scantexts.h"
#include "scan/scantiming.h"
#include "service/service.h"
#include "startup/loadsettings.h"
#include "startup/programfiles.h"
#include "startup/startup.h"

namespace {

// A refused stop is sent again this often, a tick apart, before the run gives up on it.
constexpr int kStopAttempts = 3;
// A stretch without a record this long while recording is said (once per stretch) and counted.
constexpr double kStallSeconds = 1.0;

std::string SignalName(int signal) {
    const char* abbrev = sigabbrev_np(signal);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(signal);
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

// A settings file named on the command line must be one: a typo must not become a new file.
std::string SettingsProblem(const std::string& path) {
    const std::string named = "settings file '" + ascii::Printable(path) + "'";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return named + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return named + " is not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return named + ": " + std::strerror(errno);
    char byte;
    const ssize_t got = ::read(fd, &byte, 1);
    const int error = errno;
    ::close(fd);
    if (got < 0) return named + " cannot be read: " + std::strerror(error);
    return {};
}

class Run {
  public:
    Run(const ScanrecOptions& o, Device& device, Clock& clock, ScanrecIo io)
        : o_(o),
          device_(device),
          clock_(clock),
          io_(io),
          front_(io.console),
          ctx_(device, clock, front_),
          meter_(io.console, !o.quiet) {
        logName_ = o.outToStdout ? "standard output" : o.outPath;
        ctx_.logPath = logName_;
        summary_.command = CommandName(o.command);
        summary_.version = SCANREC_VERSION;
        summary_.logPath = o.outPath;
        front_.endless = o.command == Command::Endless;
        front_.strobe = o.strobe;
        front_.physMem = o.physMem;
        // Exactly N records: the board stops itself there, as the single shot's limit does.
        if (o.records && *o.records <= INT32_MAX)
            ctx_.endlessRecordLimit = static_cast<int32_t>(*o.records);
    }
    ~Run() {
        if (fifoFd_ >= 0) ::close(fifoFd_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    int Execute(const std::string& executablePath);

  private:
    // Counts per second; 1 where the clock reported none, so that deadlines still pass.
    int64_t Frequency() const { return frequency_ > 0 ? frequency_ : 1; }
    double Since(int64_t t0) const {
        return static_cast<double>(clock_.Counter() - t0) / static_cast<double>(Frequency());
    }
    int64_t WallClock() const {
        if (io_.wallClock) return io_.wallClock();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    std::string UsableLog();
    std::string UsableSummaryFile() const;
    // Notes how long the board has delivered nothing, says each stall of a second or more once,
    // and fails the run beyond --max-stall.
    void WatchStall(int64_t lastRecordAt);
    void Wait(int ms) {
        if (io_.wait)
            io_.wait(ms);
        else
            io_.signals.Wait(ms);
    }
    void Endless();
    void Single();
    void StopUntilStopped();
    void Progress(int64_t t0, std::optional<double> total, int64_t records);
    int Finish(int code);
    // False when the summary could not be written.
    bool PrintSummary();

    const ScanrecOptions& o_;
    Device& device_;
    Clock& clock_;
    int64_t frequency_ = clock_.Frequency();
    std::string logName_;
    ScanrecIo io_;
    ConsolePresenter front_;
    ScanContext ctx_;
    ProgressMeter meter_;
    RunSummary summary_;
    int fifoFd_ = -1;
    int64_t recordingStart_ = 0;
    std::string usageError_;  // a file refused before the board was touched
    std::string stallError_;
    bool inStall_ = false;
    bool stallFailed_ = false;
};

// Whether the log can take this run's records, asked before the board is touched: a FIFO must
// have a reader (kept open, so that reader does not see the end of its input), and a log another
// recorder is writing stays its own.
std::string Run::UsableLog() {
    if (o_.outToStdout) {
        // Written as it is, but a file another recorder writes stays its own.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        struct stat st {};
        if (::fstat(io_.standardOutput, &st) == 0 && S_ISREG(st.st_mode) &&
            ::fcntl(io_.standardOutput, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK)
            return "standard output is a file being written by process " +
                   std::to_string(lock.l_pid);
        ctx_.log.SetOutputDescriptor(io_.standardOutput);
        return {};
    }
    const std::string named = "log file '" + ascii::Printable(o_.outPath) + "'";
    struct stat st {};
    if (::stat(o_.outPath.c_str(), &st) != 0) {
        if (errno != ENOENT) return named + ": " + std::strerror(errno);
        // Made at the scan's start: its folder must take it now, not after the recording.
        if (const std::string why = FolderTakesNewFile(o_.outPath); !why.empty())
            return named + " cannot be created: " + why;
        return {};
    }
    if (S_ISFIFO(st.st_mode)) {
        fifoFd_ = ::open(o_.outPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fifoFd_ < 0)
            return named + " is a FIFO " +
                   (errno == ENXIO ? std::string("nobody reads from") : std::strerror(errno));
        ::fcntl(fifoFd_, F_SETFL, ::fcntl(fifoFd_, F_GETFL) & ~O_NONBLOCK);
        ctx_.log.SetOutputDescriptor(fifoFd_);
        return {};
    }
    if (S_ISSOCK(st.st_mode)) return named + " is a socket";
    if (const int holder = RecordLog::LockHolder(o_.outPath); holder > 0)
        return named + " is being written by process " + std::to_string(holder);
    // Opened for writing once, neither created nor emptied: a read-only file system says so now,
    // not after the recording. (No lock of this process is dropped by the close: none is held.)
    const int fd = ::open(o_.outPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return named + ": " + std::strerror(errno);
    ::close(fd);
    return {};
}

// The summary file is replaced whole at the end; its folder must take the new file now.
std::string Run::UsableSummaryFile() const {
    const std::string named = "summary file '" + ascii::Printable(o_.jsonPath) + "'";
    struct stat st {};
    if (::stat(o_.jsonPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return named + " is not a regular file";
    if (const std::string why = FolderTakesNewFile(o_.jsonPath); !why.empty())
        return named + " cannot be written: " + why;
    return {};
}

int Run::Execute(const std::string& executablePath) {
    std::string problem = o_.jsonPath.empty() ? "" : UsableSummaryFile();
    if (problem.empty() && !o_.settingsPath.empty()) problem = SettingsProblem(o_.settingsPath);
    if (problem.empty() && o_.command != Command::ClearUsers) problem = UsableLog();
    if (!problem.empty()) {
        io_.console.Line("scanrec: " + problem);
        usageError_ = problem;
        return Finish(kExitUsage);
    }

    const std::string ini = o_.settingsPath.empty()
                                ? SettingsFileFor(ExecutableFolder(executablePath) + "scanbench")
                                : o_.settingsPath;
    try {
        RunStartup(ctx_, executablePath, ini);
    } catch (const SettingsReadError& e) {
        // Found before the board was touched: nothing was done on it.
        io_.console.Line(std::string("scanrec: ") + e.what());
        return Finish(kExitUsage);
    } catch (const IniWriteError& e) {
        const std::string problem = SettingsFileProblem(ini);
        io_.console.Line("scanrec: settings file '" + ascii::Printable(ini) + "' " +
                         (problem.empty() ? "cannot be written: " + e.Reason() : problem));
        return Finish(kExitUsage);
    } catch (const std::exception& e) {
        // As the window's error display: the connection is not attempted.
        io_.console.Line(std::string("scanrec: ") + e.what());
    }
    // A failed resource check ends the window at once: nothing further happens.
    if (front_.Terminated()) return Finish(kExitNotConnected);
    summary_.connected = front_.Online();

    // The slider and ClearUser act whatever the connection, as in the window.
    if (o_.timeFactor) front_.Present(WriteTimeFactor(device_, ctx_.options, *o_.timeFactor));
    if (o_.command == Command::ClearUsers) {
        front_.Present(ClearServiceUsers(device_));
        summary_.clearUsersResult = front_.UsersCleared()->result;
        return Finish(summary_.connected ? kExitDone : kExitNotConnected);
    }
    if (!summary_.connected) return Finish(kExitNotConnected);
    if (const int signal = io_.signals.FirstSignal(); signal > 0) {
        io_.console.Line("scanrec: ended by " + SignalName(signal) +
                         " before the recording started; nothing was recorded");
        return Finish(kExitSignalBase + signal);
    }

    summary_.start = IsoUtc(WallClock());
    recordingStart_ = clock_.Counter();
    if (o_.command == Command::Endless)
        Endless();
    else
        Single();
    summary_.elapsedSeconds = Since(recordingStart_);
    summary_.end = IsoUtc(WallClock());
    meter_.Finish();

    // From the scan's outcomes alone.
    const ConsolePresenter::Account& recorded = front_.Recorded();
    const RecordLedger& ledger = recorded.ledger;
    const LogHealth& health = recorded.log;
    summary_.recordsScanned = recorded.recordsScanned;
    summary_.ledger = ledger;
    summary_.log = health;
    summary_.a1 = recorded.last.a1;
    summary_.a2 = recorded.last.a2;
    summary_.a3 = recorded.last.a3;
    summary_.status = front_.LastStatus();
    if (summary_.status) io_.console.Line("status: " + Hex8(*summary_.status));
    // What the board says once it was told to stop, beside the last word read while recording.
    if (front_.RecorderRan()) {
        summary_.statusAfterStop = ReadRecorderStatus(ctx_);
        if (summary_.statusAfterStop)
            io_.console.Line("status after the stop: " + Hex8(*summary_.statusAfterStop));
    }
    io_.console.Line("ledger: " + LedgerText(ledger));

    if (front_.LogWasLocked()) return Finish(kExitUsage);
    const bool failed = front_.FirstFailure().has_value() || front_.Scanning();
    const bool lost = !ledger.Lossless() || health.Lost() || stallFailed_;
    return Finish(failed ? kExitScanFailed : lost ? kExitNotLogged : kExitDone);
}

void Run::Progress(int64_t t0, std::optional<double> total, int64_t records) {
    ProgressSample s;
    s.elapsed = Since(t0);
    s.total = total;
    s.records = records;
    if (front_.LastStatus()) s.status = Hex8(*front_.LastStatus());
    s.lost = front_.Recorded().log.recordsLost;
    meter_.Update(s);
}

// Scan Stop, sent again a tick apart while the board refuses it: the board is left stopped
// whenever it lets itself be. Further signals only add bytes to the pipe and cut nothing short.
void Run::StopUntilStopped() {
    for (int attempt = 0; attempt < kStopAttempts && front_.Scanning(); ++attempt) {
        if (attempt > 0) Wait(kTickPeriodMs);
        ToggleScan(ctx_);
    }
    if (front_.Scanning())
        io_.console.Line("error: the recorder refused every stop: it may still be recording");
}

void Run::Endless() {
    const int64_t f = Frequency();
    const int64_t t0 = recordingStart_;
    // No duration: a deadline that never comes.
    const int64_t end =
        o_.seconds ? t0 + static_cast<int64_t>(*o_.seconds * static_cast<double>(f)) : INT64_MAX;
    // A reader of the log that stopped reading must not hold the end of the recording.
    ctx_.log.SetStopRequested(
        [this, end] { return io_.signals.Received() > 0 || clock_.Counter() >= end; });
    ToggleScan(ctx_);
    // The window's tick period; at least one count on a coarse clock, never a loop without a wait.
    const int64_t period = std::max<int64_t>(1, f * kTickPeriodMs / 1000);
    int64_t next = t0 + period;
    bool signalled = false;
    int64_t lastRecordAt = t0;
    // Ends at the deadline, at the record count, at a signal, or when the scan failed.
    while (front_.Scanning() && !front_.FirstFailure()) {
        const int64_t now = clock_.Counter();
        if (io_.signals.Received() > 0) {
            signalled = true;
            break;
        }
        if (now >= end) break;
        if (o_.records && front_.Recorded().recordsScanned >= *o_.records) break;
        if (stallFailed_) break;
        if (now < next) {
            Wait(static_cast<int>(((std::min(next, end) - now) * 1000 + f - 1) / f));
            continue;
        }
        const int64_t before = front_.Recorded().recordsScanned;
        PullTick(ctx_);
        if (front_.Recorded().recordsScanned != before) lastRecordAt = clock_.Counter();
        WatchStall(lastRecordAt);
        // Like the window's timer: a late tick is not made up for.
        next += period;
        if (next <= now) next = now + period;
        Progress(t0, o_.seconds, front_.Recorded().recordsScanned);
    }
    if (signalled) io_.console.Line("scanrec: signal received, stopping the scan");
    StopUntilStopped();
}

void Run::WatchStall(int64_t lastRecordAt) {
    const double stalled = Since(lastRecordAt);
    if (stalled < kStallSeconds) {
        inStall_ = false;
        return;
    }
    if (!inStall_) {
        inStall_ = true;
        ++summary_.stalls;
        io_.console.Line(
            "stall: the board delivered no record for a second (a stall, or a strobe that has "
            "not come)");
    }
    summary_.longestStallSeconds = std::max(summary_.longestStallSeconds, stalled);
    if (o_.maxStall && stalled > *o_.maxStall && !stallFailed_) {
        stallFailed_ = true;
        io_.console.Line("error: no record for longer than --max-stall; stopping the recording");
        if (usageError_.empty()) stallError_ = "no record for longer than --max-stall";
    }
}

void Run::Single() {
    std::optional<int64_t> waitStart;
    ctx_.log.SetStopRequested([this] { return io_.signals.Received() > 0; });
    front_.cancelWait = [this, &waitStart] {
        const int64_t now = clock_.Counter();
        if (!waitStart) waitStart = now;
        Progress(*waitStart, o_.timeout, front_.ShotCount());
        if (io_.signals.Received() > 0) {
            front_.waitEndedBy = "a signal";
            return true;
        }
        if (o_.timeout && Since(*waitStart) >= *o_.timeout) {
            front_.waitEndedBy = "its --timeout";
            return true;
        }
        return false;
    };
    ToggleScan(ctx_);
    front_.cancelWait = nullptr;
    summary_.waitCancelled = front_.WaitWasCancelled();
    // A refused run command leaves the scan to be stopped; an ended wait, or a failure during
    // the shot, may leave the recorder armed or recording: the board is stopped before the run
    // ends.
    if (front_.Scanning())
        StopUntilStopped();
    else if (summary_.waitCancelled || front_.FirstFailure())
        DisarmRecorder(ctx_);

    if (const std::optional<ShotRead>& shot = front_.Shot()) {
        summary_.bytesRead = shot->bytes;
        if (shot->counterFrequency > 0) {
            const double seconds =
                static_cast<double>(shot->counts) / static_cast<double>(shot->counterFrequency);
            summary_.readTimeMs = seconds * 1000.0;
            // As the window: no rate for a read of 1 µs or less, none for a failed read.
            if (seconds > 1e-6 && shot->bytes >= 0)
                summary_.megabytesPerSecond = shot->bytes * 1e-6 / seconds;
        }
    }
}

int Run::Finish(int code) {
    if (!usageError_.empty()) {
        summary_.error = usageError_;
    } else if (front_.FirstFailure()) {
        summary_.error = front_.FirstFailure()->what;
        if (front_.FirstFailure()->code != 0) summary_.errorCode = front_.FirstFailure()->code;
    } else if (!front_.ConnectionError().empty()) {
        summary_.error = front_.ConnectionError();
        summary_.errorCode = front_.ConnectionCode();
    } else {
        summary_.error = stallError_;
    }
    // Known only from the files beside the library, whether or not a scan started.
    const BoardDescriptionFile board = device_.Description();
    if (board.description) summary_.boardDescription = board.path;
    summary_.unseen = UnseenKeys(board.description);
    summary_.exitCode = code;
    summary_.lossless = code == kExitDone;
    // A rig reads the summary: one that could not be written is not a clean run.
    if (!PrintSummary() && code == kExitDone) {
        summary_.exitCode = kExitNotLogged;
        summary_.lossless = false;
        return kExitNotLogged;
    }
    return code;
}

bool Run::PrintSummary() {
    // --json=FILE: the JSON to its own file, whole, and the text summary where it always goes.
    bool fileWritten = true;
    if (o_.json && !o_.jsonPath.empty()) {
        if (const std::string why = WriteFileWhole(o_.jsonPath, JsonSummary(summary_) + "\n");
            !why.empty()) {
            io_.console.Line("scanrec: the summary file '" + ascii::Printable(o_.jsonPath) +
                             "' could not be written: " + why);
            fileWritten = false;
        }
    }
    std::string text;
    if (o_.json && o_.jsonPath.empty()) {
        text = JsonSummary(summary_) + "\n";
    } else if (o_.command == Command::ClearUsers) {
        if (summary_.clearUsersResult) text = Hex8(*summary_.clearUsersResult) + "\n";
    } else if (!front_.RecorderRan()) {
        // Nothing was recorded (not connected, a refused configuration): no summary.
    } else if (o_.command == Command::Endless) {
        text = SummaryText(summary_.recordsScanned, summary_.a1, summary_.a2, summary_.a3);
        if (summary_.log.Lost()) text += LossText(logName_, summary_.log) + "\n";
    } else if (const std::optional<ShotRead>& shot = front_.Shot()) {
        // A failed read has no rate: its byte count is the library's error number.
        text = ReadTimeText(shot->bytes, shot->counts, shot->counterFrequency, shot->bytes >= 0) +
               "\n";
        if (summary_.log.Lost()) text += LossText(logName_, summary_.log) + "\n";
    }
    errno = 0;
    const bool written = std::fputs(text.c_str(), io_.summary) >= 0 &&
                         std::fflush(io_.summary) == 0 && !std::ferror(io_.summary);
    if (!written)
        io_.console.Line(std::string("scanrec: the summary could not be written: ") +
                         std::strerror(errno != 0 ? errno : EIO));
    return written && fileWritten;
}

}  // namespace

std::string UsageErrorJson(const ScanrecOptions& parsed, const std::vector<std::string>& args,
                           const std::string& error, const BoardDescriptionFile& board) {
    RunSummary s;
    // The command as far as the line names one.
    Command command = parsed.command;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "endless") command = Command::Endless;
        if (args[i] == "single") command = Command::Single;
        if (args[i] == "clear-users") command = Command::ClearUsers;
    }
    s.command = CommandName(command);
    s.version = SCANREC_VERSION;
    s.logPath = parsed.outPath;
    s.exitCode = kExitUsage;
    s.error = error;
    if (board.description) s.boardDescription = board.path;
    s.unseen = UnseenKeys(board.description);
    return JsonSummary(s) + "\n";
}

int RunScanrec(const ScanrecOptions& options, Device& device, Clock& clock,
               const std::string& executablePath, ScanrecIo io) {
    // Off the stack: the context holds the 144 KB scan buffer.
    auto run = std::make_unique<Run>(options, device, clock, io);
    return run->Execute(executablePath);
}
