// scanrec's runs against the simulated board on the test's own time: the window's start-up,
// the command through the window's handlers, the exit codes, signals and the summary.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/exitcodes.h"
#include "cli/scanrec.h"
#include "tests/support/calltap.h"
#include "tests/support/capturedfile.h"
#include "tests/support/fakeclock.h"
#include "tests/support/otherboard.h"
#include "tests/support/readonlyfolder.h"
#include "tests/support/scanrig.h"
#include "tests/support/scopedenv.h"
#include "tests/support/simdevice.h"
#include "tests/support/testfiles.h"

namespace {

enum class Board { Ours, NotOurs };

struct RunRig {
    // NotOurs: the simulated board behind other status bits and without a description.
    explicit RunRig(const std::string& faults = {}, Board board = Board::Ours)
        : device(SimDevice::Warm(
              "BaseSampleRate = 20000\n", [this] { return clock.counter; }, faults)),
          tap(board == Board::Ours ? static_cast<Device&>(device) : other) {
        // Named settings must exist: an empty one gets the defaults written into it.
        o.settingsPath = dir.Write("scanbench.INI", "");
        o.outPath = dir.At("Data.Txt");
        o.quiet = true;
    }

    int Run() {
        ScanrecIo io{console,
                     out.File(),
                     signals,
                     [this](int ms) {
                         ++waits;
                         clock.Sleep(ms);
                         if (onWait) onWait(waits);
                     },
                     [] { return int64_t{1797111465123}; },
                     1};
        return RunScanrec(o, tap, clock, dir.At("scanrec"), io);
    }
    // What the board still held: nothing, once the stop drained it.
    int32_t LeftInTheBoard() {
        std::vector<unsigned char> buffer(kScanBufferBytes);
        const int32_t bytes = device.rdScannerBuffer(buffer.data(), kTickPullBytes);
        return bytes > kLeadBytes ? (bytes - kLeadBytes) / kRecordBytes : 0;
    }
    std::vector<std::string> Lines() { return ReadLogLines(o.outPath); }
    bool LogExists() { return std::filesystem::exists(o.outPath); }

    TempDir dir{"tst_scanrec_run"};
    // Moves on each read as well as on each sleep (with a step): the single shot's wait loop
    // never sleeps, yet the board must go on recording while it polls.
    FakeClock clock;
    SimDevice device;
    OtherBoard other{device};
    CallTap tap;
    CapturedFile err, out;
    Console console{err.File(), false};
    SignalPipe signals;
    ScanrecOptions o;
    int waits = 0;
    std::function<void(int)> onWait;
};

TEST(ScanrecRun, EndlessRecordsForItsSecondsThenStopsAsScanStopWithEveryRecordLogged) {
    RunRig r;
    r.o.command = Command::Endless;
    r.o.seconds = 1.0;
    ASSERT_EQ(r.Run(), kExitDone) << r.err.Text();

    // 1 s at 20,000 records a second, all drained by the stop's last tick.
    const std::vector<std::string> lines = r.Lines();
    ASSERT_EQ(lines.size(), 20000u);
    for (int i = 0; i < 20000; i += 997) ASSERT_EQ(std::stoi(lines[i]), i);
    EXPECT_EQ(r.out.Text().rfind("20000 Messungen: DP: A1 = ", 0), 0u) << r.out.Text();
    EXPECT_EQ(r.err.Text().rfind("connection: scanrec - Online Mode\n", 0), 0u) << r.err.Text();
    EXPECT_NE(r.err.Text().find("record size: 72\n"), std::string::npos);
    EXPECT_NE(r.err.Text().find("ledger: delivered 20000, logged 20000, lost at the file 0"),
              std::string::npos)
        << r.err.Text();
    // One wait per 50 ms tick.
    EXPECT_EQ(r.waits, 20);
    // The settings file the window would have written.
    EXPECT_NE(ReadFile(r.o.settingsPath).find("BaseAdress=768"), std::string::npos);
}

TEST(ScanrecRun, ARefusedTimeFactorFailsTheRun) {
    RunRig r("option optScanTimeFactor fail 205\n");
    r.o.command = Command::Endless;
    r.o.seconds = 0.2;
    r.o.timeFactor = 3;
    EXPECT_EQ(r.Run(), kExitScanFailed) << r.err.Text();
    EXPECT_NE(r.err.Text().find("error: time factor 3 refused: Rückgabewert: 205\n"),
              std::string::npos)
        << r.err.Text();
}

TEST(ScanrecRun, TimeFactorIsWrittenFirstAsTheSliderDoes) {
    RunRig r;
    r.o.command = Command::Endless;
    r.o.seconds = 1.0;
    r.o.timeFactor = 5;
    ASSERT_EQ(r.Run(), kExitDone) << r.err.Text();
    EXPECT_NE(r.err.Text().find("connection: scanrec - Online Mode\ntime factor: 5\n"),
              std::string::npos)
        << r.err.Text();
    EXPECT_EQ(r.Lines().size(), 4000u);  // a fifth of the rate
}

// Every row runs on our board and on one that is not ours; where the two differ, the row says
// what the other board (no description) yields instead.
TEST(ScanrecRun, ExitCodeComesFromTheOutcomesAndTheBoardIsLeftStopped) {
    struct OnOther {
        int code;
        const char* told;
    };
    struct Case {
        const char* name;
        Command command;
        std::string faults;
        std::string out;  // empty: Data.Txt in the test folder
        int code;
        const char* told;  // on standard error
        bool logged;       // Data.Txt was created
        // The run command went out and the recorder would not stop on its own: the stop is
        // the last thing it was told.
        bool stopLast = true;
        std::optional<OnOther> onOther = std::nullopt;
    };
    const Case cases[] = {
        {"boot fails", Command::Endless, "call InitMcuSystem3 1 fail 101\ncall BootFile fail 113\n",
         "", kExitNotConnected, "connection: Error 113 at booting!\n", false, false},
        {"resource check fails", Command::Endless, "option optMeasureInit fail 201\n", "",
         kExitNotConnected, "error: Error at Ressource-Initialize!\n", false, false},
        {"configuration refused", Command::Endless, "option optScanCommit fail 1\n", "",
         kExitScanFailed, "error: Error at Initialize of Scanner!\n", false, false},
        {"run refused", Command::Endless, "option optScanRun 1 fail 207\n", "", kExitScanFailed,
         "error: Error at Initialize the Scanner!\n", false},
        {"single, run refused", Command::Single, "option optScanRun 1 fail 207\n", "",
         kExitScanFailed, "error: Error at Initialize the Scanner!\n", false},
        {"pull fails", Command::Endless, "pull 3 bytes -5\n", "", kExitScanFailed,
         "error: Fehler beim Scan: Rückgabewert: -5\n", true},
        {"single, read fails", Command::Single, "pull 1 bytes -5\n", "", kExitScanFailed,
         "error: the read failed: Rückgabewert: -5\n", true, false},
        {"stop refused", Command::Endless, "option optScanRun 2+ fail 209\n", "", kExitScanFailed,
         "error: Error at Start of Scanner!\n", true},
        {"pull refused", Command::Endless, "pull 3 bytes 200000\n", "", kExitNotLogged,
         "refused: Pull of 200000 bytes refused: more than the buffer holds\n", true},
        // Bit 0x10 is our board's overflow; the other board's own bits mean nothing to us.
        {"board drops records", Command::Endless, "status set 0x10\n", "", kExitNotLogged,
         "the recorder's spool overflowed", true, true,
         OnOther{kExitDone, "board: cannot see records the board's spool dropped"}},
        // Claims of records never filled: our board's counter shows them, ours' lead word ends
        // the drain; the other board keeps claiming until the drain's bound.
        {"a board that is never drained", Command::Endless, "pull 3+ bytes 143932\n", "",
         kExitNotLogged, "records whose counter did not move on", true, true,
         OnOther{kExitNotLogged, "records left in the board"}},
        {"a pull that claims a record it never filled", Command::Endless, "pull 3 bytes 72\n", "",
         kExitNotLogged, "1 records whose counter did not move on", true, true,
         OnOther{kExitDone, "(gaps and repeats)"}},
        {"a pull that ends inside a record", Command::Endless, "pull 3 bytes 1000\n", "",
         kExitNotLogged, "dropped 60 bytes of records cut short", true},
        // 0.5 s: nine ticks pull, the tenth pull is the stop's drain.
        {"the stop's drain fails", Command::Endless, "pull 10 bytes -5\n", "", kExitScanFailed,
         "error: the stop's drain failed: Scan Stop: Rückgabewert: -5", true},
        {"single, count read fails", Command::Single, "option optScanRecordCount fail 201\n", "",
         kExitScanFailed, "error: Error at Using the Scanner!\n", true},
        {"record size 0", Command::Endless, "recordsize 0\n", "", kExitNotLogged,
         "dropped: Record Size 0: ", true},
        {"disk full", Command::Endless, "", "/dev/full", kExitNotLogged,
         "log: /dev/full: No space left on device - ", true},
    };
    for (const Case& c : cases) {
        for (const Board board : {Board::Ours, Board::NotOurs}) {
            SCOPED_TRACE(std::string(c.name) +
                         (board == Board::Ours ? "" : ", on the other board"));
            RunRig r(c.faults, board);
            r.clock.step = 1000;  // the single shot's wait polls: 1 µs a read
            r.o.command = c.command;
            if (c.command == Command::Endless) r.o.seconds = 0.5;
            if (!c.out.empty()) r.o.outPath = c.out;
            const bool other = board == Board::NotOurs && c.onOther;
            EXPECT_EQ(r.Run(), other ? c.onOther->code : c.code) << r.err.Text();
            EXPECT_NE(r.err.Text().find(other ? c.onOther->told : c.told), std::string::npos)
                << r.err.Text();
            if (c.out.empty()) {
                EXPECT_EQ(r.LogExists(), c.logged);
            }
            // A summary only of a recording: a stopped endless scan, or a shot that was read.
            const bool summed = c.logged || (c.stopLast && c.command == Command::Endless);
            EXPECT_EQ(r.out.Text().empty(), !summed) << r.out.Text();
            // Whatever went wrong, the recorder was sent the stop last (or never the run command).
            if (c.stopLast) {
                ASSERT_FALSE(r.tap.runWrites.empty());
                EXPECT_EQ(r.tap.runWrites.back(), 0);
                // Only the stop's drain and the status read after it may follow it.
                const auto stop =
                    std::find(r.tap.calls.rbegin(), r.tap.calls.rend(), "wr 1100/0/3=0");
                for (auto later = r.tap.calls.rbegin(); later != stop; ++later)
                    EXPECT_TRUE(later->rfind("pull", 0) == 0 || *later == "rd 1100/0/4") << *later;
            }
        }
    }
}

TEST(ScanrecRun, RefusedPullIsCountedInTheLedgerAndTheJson) {
    RunRig r("pull 3 bytes 200000\n");
    r.o.command = Command::Endless;
    r.o.seconds = 0.5;
    r.o.json = true;
    ASSERT_EQ(r.Run(), kExitNotLogged) << r.err.Text();
    const std::string json = r.out.Text();
    EXPECT_NE(json.find("\"refusedPulls\":1,\"refusedBytes\":200000,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"start\":\"2026-12-12T21:37:45.123Z\""), std::string::npos) << json;
}

TEST(ScanrecRun, TheStopDrainsWhatTheBoardStillHoldsAfterATickThatCameLate) {
    RunRig r;
    r.o.command = Command::Endless;
    r.o.seconds = 1.0;
    r.o.json = true;
    // The last tick's wait takes 400 ms longer: 8,000 records pile up in the board, four full
    // pulls' worth, and the deadline has passed.
    r.onWait = [&r](int wait) {
        if (wait == 19) r.clock.Sleep(400);
    };
    ASSERT_EQ(r.Run(), kExitDone) << r.err.Text();
    const std::vector<std::string> lines = r.Lines();
    ASSERT_GE(lines.size(), 26000u);
    const std::size_t drained = r.out.Text().find("\"drained\":");
    ASSERT_NE(drained, std::string::npos);
    EXPECT_GT(std::stoi(r.out.Text().substr(drained + 10)), 3 * 1999) << r.out.Text();
    for (std::size_t i = 0; i < lines.size(); i += 997) ASSERT_EQ(std::stoul(lines[i]), i);
    EXPECT_EQ(std::stoul(lines.back()), lines.size() - 1);
    EXPECT_EQ(r.LeftInTheBoard(), 0);
    const std::string json = r.out.Text();
    EXPECT_NE(json.find("\"delivered\":" + std::to_string(lines.size()) +
                        ",\"logged\":" + std::to_string(lines.size())),
              std::string::npos)
        << json;
}

TEST(ScanrecRun, RecordLimitEndsTheRecordingBeforeTheDuration) {
    RunRig r;
    r.o.command = Command::Endless;
    r.o.records = 5000;
    ASSERT_EQ(r.Run(), kExitDone) << r.err.Text();
    // Stopped at the first tick past the limit; the stop's drain may log a few more.
    EXPECT_GE(r.Lines().size(), 5000u);
    EXPECT_LT(r.Lines().size(), 5000u + 2 * 1000u);
}

TEST(ScanrecRun, FilesThatCannotBeUsedAreRefusedBeforeTheBoardIsTouched) {
    struct Case {
        const char* name;
        std::function<void(RunRig&)> setUp;
        const char* told;
    };
    const Case cases[] = {
        {"settings missing", [](RunRig& r) { r.o.settingsPath = r.dir.At("typo.ini"); },
         "settings file '"},
        {"settings a FIFO",
         [](RunRig& r) {
             r.o.settingsPath = r.dir.At("fifo.ini");
             ASSERT_EQ(mkfifo(r.o.settingsPath.c_str(), 0600), 0);
         },
         "is not a regular file"},
        {"log a FIFO nobody reads",
         [](RunRig& r) { ASSERT_EQ(mkfifo(r.o.outPath.c_str(), 0600), 0); },
         "is a FIFO nobody reads from"},
        {"log a folder", [](RunRig& r) { std::filesystem::create_directory(r.o.outPath); },
         "Is a directory"},
        {"log a link in a loop",
         [](RunRig& r) { std::filesystem::create_symlink(r.o.outPath, r.o.outPath); },
         "Too many levels of symbolic links"},
        {"settings unreadable", [](RunRig& r) { r.o.settingsPath = "/proc/self/mem"; },
         "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig r;
        r.o.command = Command::Endless;
        r.o.seconds = 0.5;
        c.setUp(r);
        EXPECT_EQ(r.Run(), kExitUsage) << r.err.Text();
        EXPECT_NE(r.err.Text().find(c.told), std::string::npos) << r.err.Text();
        EXPECT_EQ(r.err.Text().find("connection:"), std::string::npos) << r.err.Text();
        EXPECT_TRUE(r.tap.calls.empty());
    }
}

TEST(ScanrecRun, SignalStopsAsScanStopAndASecondOneDuringTheStopCutsNothing) {
    RunRig r;
    r.o.command = Command::Endless;
    r.o.seconds = 60.0;
    r.onWait = [&r](int wait) {
        if (wait != 10) return;
        std::raise(SIGINT);
        r.clock.onSleep = [](int) { std::raise(SIGTERM); };  // the stop's drain wait
    };
    ASSERT_EQ(r.Run(), kExitDone) << r.err.Text();
    EXPECT_EQ(r.waits, 10);
    EXPECT_EQ(r.signals.Received(), 2);
    EXPECT_EQ(r.Lines().size(), 10000u);  // 500 ms, every record drained and logged
    EXPECT_EQ(r.out.Text().rfind("10000 Messungen: DP: ", 0), 0u) << r.out.Text();
}

TEST(ScanrecRun, SignalBeforeTheRecordingEndsTheRunWithTheShellsCodeAndWritesNothing) {
    RunRig r;
    r.o.command = Command::Endless;
    r.o.seconds = 1.0;
    std::raise(SIGHUP);
    ASSERT_EQ(r.Run(), kExitSignalBase + SIGHUP);
    EXPECT_FALSE(r.LogExists());
    EXPECT_NE(r.err.Text().find("ended by SIGHUP before the recording started"), std::string::npos)
        << r.err.Text();
    EXPECT_EQ(r.out.Text(), "");
}

TEST(ScanrecRun, SingleShotLogsItsRecordsAndPrintsReadTimeAndThroughput) {
    RunRig r;
    r.clock.step = 1000;  // 1 µs per counter read
    r.o.command = Command::Single;
    ASSERT_EQ(r.Run(), kExitDone) << r.err.Text();
    EXPECT_EQ(r.Lines().size(), 2000u);
    EXPECT_EQ(r.out.Text().rfind("Lesezeit: ", 0), 0u) << r.out.Text();
    EXPECT_NE(r.out.Text().find(" # 144004 Bytes read! "), std::string::npos) << r.out.Text();
    EXPECT_NE(r.err.Text().find("ledger: delivered 2000, logged 2000, lost at the file 0\n"),
              std::string::npos)
        << r.err.Text();
}

TEST(ScanrecRun, SingleShotTimeoutEndsTheWaitAsEscapeAndStillLogsWhatWasRecorded) {
    RunRig r("status set 4\nstall time 20\n");
    r.clock.step = 1000;
    r.o.command = Command::Single;
    r.o.timeout = 0.5;
    r.o.json = true;
    ASSERT_EQ(r.Run(), kExitDone) << r.err.Text();
    EXPECT_NE(r.err.Text().find("wait: Wait for the Scanner ended by its --timeout!\n"),
              std::string::npos)
        << r.err.Text();
    EXPECT_EQ(r.Lines().size(), 400u);  // 20 ms at 20,000 a second
    const std::string json = r.out.Text();
    EXPECT_NE(json.find("\"recordsScanned\":400,\"recordsLogged\":400,\"recordsLost\":0"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"bytesRead\":28804,\"readTimeMs\":0.001,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"waitCancelled\":true}"), std::string::npos) << json;
    // The recorder still waited for its strobe: the run sent it the stop, last.
    ASSERT_FALSE(r.tap.runWrites.empty());
    EXPECT_EQ(r.tap.runWrites.back(), 0);
}

TEST(ScanrecRun, ClearUsersPrintsTheResultAndWorksOfflineAsTheButtonDoes) {
    RunRig r("call CleanServiceUsers result -1\n");
    r.o.command = Command::ClearUsers;
    ASSERT_EQ(r.Run(), kExitDone);
    EXPECT_EQ(r.out.Text(), "FFFFFFFF\n");

    RunRig offline("call InitMcuSystem3 fail 103\n");
    offline.o.command = Command::ClearUsers;
    offline.o.json = true;
    EXPECT_EQ(offline.Run(), kExitNotConnected);
    EXPECT_EQ(offline.out.Text(), "{\"command\":\"clear-users\",\"version\":\"" SCANREC_VERSION
                                  "\",\"exitCode\":1,\"connected\":false,"
                                  "\"error\":\"Error 112 at booting!\",\"errorCode\":112,"
                                  "\"result\":\"00000000\"}\n");
}

// The settings as a service account meets them. Nothing needs writing when the file is not the
// program's to complete, so an unwritable folder is no error; a file that cannot be read, or the
// program's own file that must be completed and cannot be, is exit 2 with the system's reason
// before the board is touched.
TEST(ScanrecRun, SettingsAreReadOrRefusedBeforeTheBoard) {
    struct Case {
        const char* name;
        bool readOnly;      // the settings file, "[MCU]\n", in a folder nobody may write
        bool userIsFolder;  // the per-user file's name is taken by a folder
        bool sizeLimit;     // a file-size limit of 1 byte while scanrec runs
        int exit;
        const char* said;  // in standard error; "@" is the settings file
    };
    const Case cases[] = {
        {"read-only, incomplete, no home: the defaults", true, false, false, kExitDone, ""},
        {"a per-user file that is a folder", true, true, false, kExitUsage,
         "scanrec: settings file '@@' is not a regular file"},
        {"own file to complete on a disk that takes no byte", false, false, true, kExitUsage,
         "scanrec: settings file '@' cannot be written: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig r;
        const std::string bench = r.dir.At("bench");
        std::filesystem::create_directory(bench);
        r.o.settingsPath = bench + "/scanbench.INI";
        std::ofstream(r.o.settingsPath) << "[MCU]\n";
        std::optional<ReadOnlyFolder> readOnly;
        if (c.readOnly) {
            readOnly.emplace(bench);
            if (!readOnly->Failure().empty()) GTEST_SKIP() << readOnly->Failure();
        }
        std::string config = r.dir.Write("not-a-folder", "");
        if (c.userIsFolder) {
            config = r.dir.At("config");
            std::filesystem::create_directories(config + "/scanbench/scanbench.INI");
        }
        const ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
        r.o.command = Command::Endless;
        r.o.seconds = 0.2;

        struct rlimit before {};
        ::getrlimit(RLIMIT_FSIZE, &before);
        void (*const xfsz)(int) = std::signal(SIGXFSZ, SIG_IGN);
        if (c.sizeLimit) {
            const struct rlimit tiny = {1, before.rlim_max};
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        }
        const int got = r.Run();
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, xfsz);

        EXPECT_EQ(got, c.exit) << r.err.Text();
        std::string said = c.said;
        if (const std::size_t at = said.find("@@"); at != std::string::npos)
            said.replace(at, 2, config + "/scanbench/scanbench.INI");
        else if (const std::size_t one = said.find('@'); one != std::string::npos)
            said.replace(one, 1, r.o.settingsPath);
        EXPECT_NE(r.err.Text().find(said), std::string::npos) << r.err.Text();
        EXPECT_EQ(ReadFile(r.o.settingsPath), "[MCU]\n");
        EXPECT_EQ(r.tap.calls.empty(), c.exit != kExitDone);
        EXPECT_EQ(r.LogExists(), c.exit == kExitDone);
    }
}

}  // namespace

namespace {

// --records N: exactly N lines, on either board, through the board's own record limit.
TEST(ScanrecRun, RecordsNLogsExactlyNThroughTheBoardsRecordLimit) {
    for (const Board board : {Board::Ours, Board::NotOurs}) {
        for (const int64_t n : {int64_t{1}, int64_t{100}, int64_t{5000}}) {
            SCOPED_TRACE(std::to_string(n) + (board == Board::Ours ? "" : " on the other board"));
            RunRig r({}, board);
            r.o.command = Command::Endless;
            r.o.records = n;
            r.o.json = true;
            ASSERT_EQ(r.Run(), kExitDone) << r.err.Text();
            EXPECT_EQ(r.Lines().size(), static_cast<std::size_t>(n));
            EXPECT_NE(r.tap.calls.end(), std::find(r.tap.calls.begin(), r.tap.calls.end(),
                                                   "wr 1100/0/7=" + std::to_string(n)));
            EXPECT_NE(r.out.Text().find("\"lossless\":true"), std::string::npos);
        }
    }
}

// Every signal that would end the process stops the recording as SIGTERM does: the board is
// stopped and drained, every record logged, and the run ends well.
TEST(ScanrecRun, EverySignalThatWouldEndTheProcessStopsTheRecordingAsSigtermDoes) {
    for (const int signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGRTMIN}) {
        SCOPED_TRACE(sigabbrev_np(signal) ? sigabbrev_np(signal) : "a real-time signal");
        struct sigaction before {};
        sigaction(signal, nullptr, &before);
        if (before.sa_handler == SIG_IGN) {
            // Ignored by whoever started the tests: it stays ignored, as it must.
            std::printf("skipped: signal %d is ignored by the parent\n", signal);
            continue;
        }
        RunRig r;
        r.o.command = Command::Endless;
        r.o.seconds = 5.0;
        r.onWait = [signal](int wait) {
            if (wait == 10) std::raise(signal);
        };
        ASSERT_EQ(r.Run(), kExitDone) << r.err.Text();
        EXPECT_EQ(r.waits, 10);
        EXPECT_EQ(r.Lines().size(), 10000u);
        ASSERT_FALSE(r.tap.runWrites.empty());
        EXPECT_EQ(r.tap.runWrites.back(), 0);
        EXPECT_EQ(r.LeftInTheBoard(), 0);
    }
}

// A board that stops delivering is said once per stall and counted; --max-stall makes a longer
// one a failure. A strobe that never comes is a stall like any other.
TEST(ScanrecRun, StallsAreSaidAndMaxStallMakesALongOneAFailure) {
    const struct {
        const char* name;
        std::string faults;
        bool strobe;
        std::optional<double> maxStall;
        int code;
        int stalls;
    } cases[] = {
        {"a stall", "stall time 200\n", false, std::nullopt, kExitDone, 1},
        {"a stall beyond --max-stall", "stall time 200\n", false, 1.5, kExitNotLogged, 1},
        {"a stall within --max-stall", "stall time 200\n", false, 5.0, kExitDone, 1},
        {"a strobe that never comes", "strobe never\n", true, std::nullopt, kExitDone, 1},
        {"no stall", "", false, 0.5, kExitDone, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig r(c.faults);
        r.o.command = Command::Endless;
        r.o.seconds = 3.0;
        r.o.strobe = c.strobe;
        r.o.maxStall = c.maxStall;
        r.o.json = true;
        EXPECT_EQ(r.Run(), c.code) << r.err.Text();
        const std::string said = "stall: the board delivered no record for a second";
        const std::size_t first = r.err.Text().find(said);
        EXPECT_EQ(first != std::string::npos, c.stalls > 0) << r.err.Text();
        if (first != std::string::npos) {
            EXPECT_EQ(r.err.Text().find(said, first + 1), std::string::npos) << "said once";
        }
        EXPECT_NE(r.out.Text().find("\"stalls\":" + std::to_string(c.stalls)), std::string::npos)
            << r.out.Text();
        if (c.code == kExitNotLogged) {
            EXPECT_NE(r.out.Text().find("\"error\":\"no record for longer than --max-stall\""),
                      std::string::npos)
                << r.out.Text();
            EXPECT_LT(r.waits, 60) << "the run ended at the stall, not at its duration";
        }
    }
}

// A log its folder will not take, and a summary file that cannot be written, are refused before
// the board is touched, with the system's reason, in the JSON too.
TEST(ScanrecRun, AnOutputFolderThatCannotBeWrittenIsRefusedBeforeTheBoard) {
    for (const bool summary : {false, true}) {
        SCOPED_TRACE(summary ? "the summary's folder" : "the log's folder");
        RunRig r;
        const std::string folder = r.dir.At("locked");
        std::filesystem::create_directory(folder);
        ReadOnlyFolder readOnly(folder);
        if (!readOnly.Failure().empty()) GTEST_SKIP() << readOnly.Failure();
        r.o.command = Command::Endless;
        r.o.seconds = 0.5;
        r.o.json = true;
        if (summary)
            r.o.jsonPath = folder + "/summary.json";
        else
            r.o.outPath = folder + "/Data.Txt";
        EXPECT_EQ(r.Run(), kExitUsage) << r.err.Text();
        EXPECT_NE(r.err.Text().find("Read-only file system"), std::string::npos) << r.err.Text();
        EXPECT_TRUE(r.tap.calls.empty());
        if (!summary) {
            EXPECT_NE(r.out.Text().find("\"exitCode\":2"), std::string::npos) << r.out.Text();
        }
    }
}

// --json=FILE: the summary whole in its own file (nothing half-written beside it), while the
// text summary goes where it always goes.
TEST(ScanrecRun, JsonToAFileOfItsOwnBesideTheTextSummary) {
    RunRig r;
    r.o.command = Command::Endless;
    r.o.seconds = 0.5;
    r.o.json = true;
    r.o.jsonPath = r.dir.At("summary.json");
    ASSERT_EQ(r.Run(), kExitDone) << r.err.Text();
    const std::string json = ReadFile(r.o.jsonPath);
    EXPECT_EQ(json.rfind("{\"command\":\"endless\"", 0), 0u) << json;
    EXPECT_NE(json.find("\"lossless\":true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"statusAfterStop\":\""), std::string::npos) << json;
    EXPECT_EQ(r.out.Text().rfind("10000 Messungen: DP: ", 0), 0u) << r.out.Text();
    for (const auto& entry : std::filesystem::directory_iterator(r.dir.Path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

}  // namespace
