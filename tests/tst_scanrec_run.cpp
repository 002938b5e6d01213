// scanrec's runs against the simulated board on the test's own time: the window's start-up,
// the command through the window's handlers, the exit codes, signals and the summary.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "cli/exitcodes.h"
#include "cli/scanrec.h"
#include "tests/support/capturedfile.h"
#include "tests/support/fakeclock.h"
#include "tests/support/scanrig.h"
#include "tests/support/simdevice.h"
#include "tests/support/testfiles.h"

namespace {

struct RunRig {
    explicit RunRig(const std::string& faults = {})
        : device(SimDevice::Warm(
              "BaseSampleRate = 20000\n", [this] { return clock.counter; }, faults)) {
        o.settingsPath = dir.At("scanbench.INI");
        o.outPath = dir.At("Data.Txt");
        o.quiet = true;
    }

    int Run() {
        ScanrecIo io{console, out.File(), signals, [this](int ms) {
                         ++waits;
                         clock.Sleep(ms);
                         if (onWait) onWait(waits);
                     }};
        return RunScanrec(o, device, clock, dir.At("scanrec"), io);
    }
    std::vector<std::string> Lines() { return ReadLogLines(o.outPath); }
    bool LogExists() { return std::filesystem::exists(o.outPath); }

    TempDir dir{"tst_scanrec_run"};
    // Moves on each read as well as on each sleep (with a step): the single shot's wait loop
    // never sleeps, yet the board must go on recording while it polls.
    FakeClock clock;
    SimDevice device;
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
    EXPECT_EQ(r.err.Text().rfind("title: scanrec - Online Mode\n", 0), 0u) << r.err.Text();
    EXPECT_NE(r.err.Text().find("laRecordSize: 72\n"), std::string::npos);
    // One wait per 50 ms tick.
    EXPECT_EQ(r.waits, 20);
    // The settings file the window would have written.
    EXPECT_NE(ReadFile(r.o.settingsPath).find("BaseAdress=768"), std::string::npos);
}

TEST(ScanrecRun, TimeFactorIsWrittenFirstAsTheSliderDoes) {
    RunRig r;
    r.o.command = Command::Endless;
    r.o.seconds = 1.0;
    r.o.timeFactor = 5;
    ASSERT_EQ(r.Run(), kExitDone) << r.err.Text();
    EXPECT_NE(r.err.Text().find("title: scanrec - Online Mode\ntitle: 5\n"), std::string::npos)
        << r.err.Text();
    EXPECT_EQ(r.Lines().size(), 4000u);  // a fifth of the rate
}

TEST(ScanrecRun, ExitCodeTellsWhatWentWrong) {
    struct Case {
        const char* name;
        std::string faults;
        std::string out;  // empty: Data.Txt in the test folder
        int code;
        const char* told;  // on standard error
        bool logged;       // Data.Txt was created
    };
    const Case cases[] = {
        {"boot fails", "call InitMcuSystem3 1 fail 101\ncall BootFile fail 113\n", "",
         kExitNotConnected, "title: Error 113 at booting!\n", false},
        {"resource check fails", "option optMeasureInit fail 201\n", "", kExitNotConnected,
         "Error: Error at Ressource-Initialize!\n", false},
        {"configuration refused", "option optScanCommit fail 1\n", "", kExitScanFailed,
         "Error: Error at Initialize of Scanner!\n", false},
        {"run refused", "option optScanRun 1 fail 207\n", "", kExitScanFailed,
         "Error: Error at Initialize the Scanner!\n", false},
        {"pull fails", "pull 3 bytes -5\n", "", kExitScanFailed,
         "Fehler beim Scan: Rückgabewert: -5\n", true},
        {"stop refused", "option optScanRun 2+ fail 209\n", "", kExitScanFailed,
         "Error: Error at Start of Scanner!\n", true},
        {"record size 0", "recordsize 0\n", "", kExitNotLogged,
         "edZusatzinfo: Record Size 0: ", true},
        {"disk full", "", "/dev/full", kExitNotLogged, "No space left on device", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig r(c.faults);
        r.o.command = Command::Endless;
        r.o.seconds = 0.5;
        if (!c.out.empty()) r.o.outPath = c.out;
        EXPECT_EQ(r.Run(), c.code) << r.err.Text();
        EXPECT_NE(r.err.Text().find(c.told), std::string::npos) << r.err.Text();
        if (c.out.empty()) {
            EXPECT_EQ(r.LogExists(), c.logged);
        }
    }
}

TEST(ScanrecRun, LogThatCannotBeOpenedCountsEveryRecordLost) {
    RunRig r;
    std::filesystem::create_directory(r.o.outPath);
    r.o.command = Command::Endless;
    r.o.seconds = 0.5;
    r.o.json = true;
    ASSERT_EQ(r.Run(), kExitNotLogged) << r.err.Text();
    const std::string json = r.out.Text();
    EXPECT_NE(json.find("\"exitCode\":4"), std::string::npos) << json;
    EXPECT_NE(json.find("\"recordsScanned\":10000,\"recordsLogged\":0,\"recordsLost\":10000,"
                        "\"lossReason\":\"Is a directory\""),
              std::string::npos)
        << json;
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

TEST(ScanrecRun, SignalBeforeTheScanEndsTheRunWithoutStartingIt) {
    RunRig r;
    r.o.command = Command::Endless;
    r.o.seconds = 1.0;
    std::raise(SIGHUP);
    ASSERT_EQ(r.Run(), kExitDone);
    EXPECT_FALSE(r.LogExists());
    EXPECT_NE(r.err.Text().find("before the scan"), std::string::npos) << r.err.Text();
}

TEST(ScanrecRun, SingleShotLogsItsRecordsAndPrintsReadTimeAndThroughput) {
    RunRig r;
    r.clock.step = 1000;  // 1 µs per counter read
    r.o.command = Command::Single;
    ASSERT_EQ(r.Run(), kExitDone) << r.err.Text();
    EXPECT_EQ(r.Lines().size(), 2000u);
    EXPECT_EQ(r.out.Text().rfind("Lesezeit: ", 0), 0u) << r.out.Text();
    EXPECT_NE(r.out.Text().find(" # 144004 Bytes read! "), std::string::npos) << r.out.Text();
    EXPECT_NE(r.err.Text().find("edZusatzinfo: TimerAuflösung: 0.001 µs\n"), std::string::npos);
    EXPECT_NE(r.err.Text().find("laScanned: 2000\n"), std::string::npos) << r.err.Text();
}

TEST(ScanrecRun, SingleShotTimeoutEndsTheWaitAsEscapeAndStillLogsWhatWasRecorded) {
    RunRig r("status set 4\nstall time 20\n");
    r.clock.step = 1000;
    r.o.command = Command::Single;
    r.o.timeout = 0.5;
    r.o.json = true;
    ASSERT_EQ(r.Run(), kExitDone) << r.err.Text();
    EXPECT_NE(r.err.Text().find("title: Wait for the Scanner ended by the operator!\n"),
              std::string::npos)
        << r.err.Text();
    EXPECT_EQ(r.Lines().size(), 400u);  // 20 ms at 20,000 a second
    const std::string json = r.out.Text();
    EXPECT_NE(json.find("\"recordsScanned\":400,\"recordsLogged\":400,\"recordsLost\":0"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"bytesRead\":28804,\"readTimeMs\":0.001,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"waitCancelled\":true}"), std::string::npos) << json;
}

TEST(ScanrecRun, ClearUsersPrintsTheResultAndWorksOfflineAsTheButtonDoes) {
    RunRig r("call CleanServiceUsers result -1\n");
    r.o.command = Command::ClearUsers;
    ASSERT_EQ(r.Run(), kExitDone);
    EXPECT_EQ(r.out.Text(), "FFFFFFFF\n");
    EXPECT_NE(r.err.Text().find("Edit1: ClearServiceUsers siehe Titelzeile!\ntitle: FFFFFFFF\n"),
              std::string::npos)
        << r.err.Text();

    RunRig offline("call InitMcuSystem3 fail 103\n");
    offline.o.command = Command::ClearUsers;
    offline.o.json = true;
    EXPECT_EQ(offline.Run(), kExitNotConnected);
    EXPECT_EQ(offline.out.Text(),
              "{\"command\":\"clear-users\",\"exitCode\":1,\"connected\":false,"
              "\"result\":\"00000000\"}\n");
}

TEST(ScanrecRun, SettingsThatCannotBeWrittenLeaveTheBoardUntouched) {
    RunRig r;
    r.o.settingsPath = r.dir.At("scanbench.INI/");  // a path no file can have
    std::filesystem::create_directory(r.dir.At("scanbench.INI"));
    r.o.command = Command::Endless;
    r.o.seconds = 1.0;
    EXPECT_EQ(r.Run(), kExitNotConnected);
    EXPECT_NE(r.err.Text().find("kann nicht geschrieben werden"), std::string::npos)
        << r.err.Text();
    EXPECT_FALSE(r.LogExists());
}

}  // namespace
