// The 50 ms tick: status poll, pull, count and log, and what a failed pull does, including a
// library that keeps failing while the tick runs inside the boxes it caused.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "scan/scancontrol.h"
#include "startup/connection.h"
#include "tests/support/scanrig.h"
#include "tests/support/simdevice.h"

namespace {

using Fn = FakeDevice::Fn;
using Strings = std::vector<std::string>;

class TickTest : public testing::Test {
  protected:
    // An endless scan started through the button; the recorder reports 72-byte records.
    void StartEndless() {
        device.QueueIntValues(optScanStatus, {4});
        device.QueueIntValues(optScanRecordSize, {72});
        ToggleScan(ctx);
        ASSERT_EQ(ctx.state.Scanning, 1);
        ASSERT_TRUE(window.boxes.empty());
    }

    ScanRig rig;
    FakeDevice& device = rig.device;
    FakeWindow& window = rig.window;
    ScanContext& ctx = *rig.ctx;
};

// What became of one pull besides its count: counted and logged, or one of the ways it was not.
enum class PullFate { Counted, Nothing, Refused, Dropped, Failed };

struct PullCase {
    int32_t n, recordSize;
    int64_t counter;  // FRecordsScanned after the tick, from 10
    PullFate fate;
    std::size_t lines;
    std::vector<int> sleeps;
};

TEST_F(TickTest, PullIsCountedByRecordSizeAndLoggedBy72) {
    using enum PullFate;
    const PullCase cases[] = {
        {144000, 72, 2010, Counted, 2000, {}},
        // Above the request but inside the buffer: counted and logged like any other pull.
        {144004, 72, 2010, Counted, 2000, {}},
        {144720, 72, 2020, Counted, 2010, {}},
        // Beyond the buffer: refused, and the scan goes on without a box.
        {144721, 72, 10, Refused, 0, {}},
        {144721, 0, 10, Refused, 0, {}},
        {100, 72, 11, Counted, 1, {}},
        {71, 72, 10, Counted, 0, {}},  // reported, with the same total
        {100, 50, 12, Counted, 1, {}},
        {500, 0, 10, Dropped, 0, {10}},
        {148, -72, 10, Dropped, 0, {10}},
        {0, 72, 10, Nothing, 0, {}},
        {-5, 72, 10, Failed, 0, {50}},
    };
    for (const PullCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " RecordSize " << c.recordSize);
        ScanRig r;
        r.device.QueueIntValues(optScanRecordSize, {c.recordSize});
        ToggleScan(*r.ctx);
        r.ctx->state.FRecordsScanned = 10;
        r.front.outcomes.clear();
        r.device.QueuePulls({c.n});

        PullTick(*r.ctx);
        r.ctx->log.CloseScanLog();

        auto pulls = r.device.CallsOf(Fn::rdScannerBuffer);
        ASSERT_GE(pulls.size(), 1u);
        EXPECT_EQ(pulls[0].capacity, 144000);
        EXPECT_EQ(pulls[0].pointer, r.ctx->buffer.data());
        EXPECT_EQ(r.ctx->state.FRecordsScanned, c.counter);
        EXPECT_EQ(r.LogLines().size(), c.lines);
        EXPECT_EQ(r.clock.sleeps, c.sleeps);
        EXPECT_EQ(r.ctx->state.Scanning, c.fate == Failed ? 0 : 1);

        const std::vector<Pulled> pulled = r.front.All<Pulled>();
        ASSERT_EQ(pulled.size(), c.fate == Counted ? 1u : 0u);
        if (c.fate == Counted) {
            EXPECT_EQ(pulled[0].bytes, c.n);
            EXPECT_EQ(pulled[0].records, static_cast<int32_t>(c.lines));
            EXPECT_EQ(pulled[0].recordsScanned, c.counter);
            EXPECT_FALSE(pulled[0].drain);
        }
        const std::vector<PullRefused> refused = r.front.All<PullRefused>();
        ASSERT_EQ(refused.size(), c.fate == Refused ? 1u : 0u);
        if (c.fate == Refused) {
            EXPECT_EQ(refused[0].bytes, c.n);
        }
        const std::vector<PullDropped> dropped = r.front.All<PullDropped>();
        ASSERT_EQ(dropped.size(), c.fate == Dropped ? 1u : 0u);
        if (c.fate == Dropped) {
            EXPECT_EQ(dropped[0].recordSize, c.recordSize);
            EXPECT_EQ(dropped[0].droppedBytes, c.n);
        }
        // A failed pull stops the scan first, then reports the library's result.
        const std::vector<PullFailed> failed = r.front.All<PullFailed>();
        ASSERT_EQ(failed.size(), c.fate == Failed ? 1u : 0u);
        if (c.fate == Failed) {
            EXPECT_EQ(failed[0].code, c.n);
            EXPECT_LT(r.front.IndexOf<ScanStopped>(), r.front.IndexOf<PullFailed>());
        }
    }
}

TEST_F(TickTest, StatusPollShowsTheWordAndStopsAfterAFailedRead) {
    struct Case {
        int32_t result;
        std::optional<int32_t> value;  // none: the library leaves the word unwritten
        const char* label;
        int32_t pollingAfter;
    };
    const Case cases[] = {
        {4, 0x00ab0004, "00AB0004", 1},
        {4, -1, "FFFFFFFF", 1},
        {3, std::nullopt, "00000000", 0},
        {-1, 0x7, "00000007", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.result);
        ScanRig r;
        r.ctx->state.StatusPolling = 1;
        if (c.value) r.device.QueueIntValues(optScanStatus, {*c.value});
        r.device.SetDescriptorNthResult(optScanStatus, 1, c.result);
        PullTick(*r.ctx);
        EXPECT_EQ(r.window.Text(Control::laScannerStatus), c.label);
        EXPECT_EQ(r.ctx->state.StatusPolling, c.pollingAfter);

        r.window.SetText(Control::laScannerStatus, "seen");
        PullTick(*r.ctx);
        EXPECT_EQ(r.device.Count(Fn::rdOptionInt, optScanStatus), 1 + c.pollingAfter);
        EXPECT_EQ(r.window.Text(Control::laScannerStatus), c.pollingAfter ? c.label : "seen");
        EXPECT_EQ(r.device.Count(Fn::rdScannerBuffer), 0) << "no scan, no pull";
    }
}

TEST_F(TickTest, ReadPathFollowsThePhysMemBoxAtEveryTick) {
    StartEndless();
    for (bool physMem : {true, false, true}) {
        window.checked[Control::cbPhysMem] = physMem;
        PullTick(ctx);
    }
    auto fast = device.CallsOf(Fn::SendReqScannerBuffer);
    auto plain = device.CallsOf(Fn::rdScannerBuffer);
    ASSERT_EQ(fast.size(), 2u);
    ASSERT_EQ(plain.size(), 1u);
    for (const auto& c : {fast[0], fast[1], plain[0]}) {
        EXPECT_EQ(c.capacity, 144000);
        EXPECT_EQ(c.pointer, ctx.buffer.data());
    }
}

TEST(TickStates, NothingIsPulledWithoutAnActiveEndlessScanAndNothingAtAllOffline) {
    struct Case {
        int32_t online, scanning;
        bool endless;
        int statusReads;
    };
    const Case cases[] = {
        {0, 1, true, 0},  // offline: not even the status read
        {1, 0, true, 1},
        {1, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "online " << c.online << " scanning " << c.scanning
                                        << " endless " << c.endless);
        ScanRig r;
        r.ctx->FOnline = c.online;
        r.ctx->state.StatusPolling = 1;
        r.ctx->state.Scanning = c.scanning;
        r.window.checked[Control::cbEndlessScan] = c.endless;
        r.window.checked[Control::cbPhysMem] = true;
        r.device.SetResult(Fn::rdScannerBuffer, -1);
        r.device.SetResult(Fn::SendReqScannerBuffer, -1);
        PullTick(*r.ctx);
        EXPECT_EQ(r.device.Count(Fn::rdOptionInt, optScanStatus), c.statusReads);
        EXPECT_EQ(r.device.calls.size(), static_cast<std::size_t>(c.statusReads));
        EXPECT_EQ(r.window.events.size(), static_cast<std::size_t>(c.statusReads));
        EXPECT_EQ(r.ctx->state.StatusPolling, 1);
        EXPECT_EQ(r.ctx->state.Scanning, c.scanning);
    }
}

TEST_F(TickTest, FailedPullStopsFirstThenReportsTheResult) {
    StartEndless();
    device.QueuePulls({144, -5, 216});  // the stop's drain tick still delivers 3 records
    PullTick(ctx);
    rig.TraceOutcomes();
    window.whileBoxOpen = [&](const FakeWindow::Box& box) {
        EXPECT_FALSE(ctx.log.IsOpen()) << box.caption;
        EXPECT_EQ(ctx.state.Scanning, 0) << box.caption;
    };
    PullTick(ctx);

    // The stop (with its drain and summary) comes first, then the failed pull's result.
    EXPECT_EQ(
        rig.trace,
        (Strings{
            "dev:rd:optScanStatus", "out:StatusPolled:status=4", "dev:rdScannerBuffer:144000",
            "out:StopStarting", "dev:wr:optScanRun=0", "sleep:50", "dev:rdScannerBuffer:144000",
            "out:Pulled:records=3,scanned=5,drain=1", "dev:rdScannerBuffer:144000",
            "out:ScanStopped:scanned=5,A1=4.125,A2=4.375,A3=4.625", "out:PullFailed:code=-5"}));
    EXPECT_EQ(rig.LoggedSequence(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(window.deepestBox, 1);
}

TEST_F(TickTest, FailedPullWhoseStopIsRefusedLeavesTheScanAndTheNextTickPullsAgain) {
    StartEndless();
    device.SetDescriptorResult(optScanRun, 5);
    device.QueuePulls({-5, 144});
    PullTick(ctx);
    ASSERT_EQ(rig.Captions(), (Strings{"Error", "Fehler beim Scan"}));
    EXPECT_EQ(window.boxes[0].text, "Error at Start of Scanner!");
    EXPECT_EQ(ctx.state.Scanning, 1);
    EXPECT_TRUE(ctx.log.IsOpen());

    PullTick(ctx);
    EXPECT_EQ(ctx.state.FRecordsScanned, 2);
    ctx.log.CloseScanLog();
    EXPECT_EQ(rig.LogLines().size(), 2u);
}

// A library whose every pull fails, with the timer firing while each box is open: every box
// and every stop must come once, side by side, never inside another.
TEST_F(TickTest, KeepFailingLibraryNeverNestsStopsOrBoxes) {
    struct Case {
        const char* name;
        bool stopAccepted;
        Strings boxes;
    };
    const Case cases[] = {
        {"stop accepted", true, {"Messergebnis", "Fehler beim Scan"}},
        {"stop refused", false, {"Error", "Fehler beim Scan"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRig r;
        r.device.QueueIntValues(optScanRecordSize, {72});
        ToggleScan(*r.ctx);
        if (!c.stopAccepted) r.device.SetDescriptorResult(optScanRun, 5);
        r.device.SetResult(Fn::rdScannerBuffer, -7);
        int ticksInBoxes = 0;
        r.window.whileBoxOpen = [&](const FakeWindow::Box&) {
            for (int i = 0; i < 3; ++i, ++ticksInBoxes) PullTick(*r.ctx);
        };

        PullTick(*r.ctx);

        EXPECT_EQ(r.Captions(), c.boxes);
        EXPECT_EQ(r.window.deepestBox, 1);
        EXPECT_EQ(ticksInBoxes, 6);
        EXPECT_EQ(r.device.CallsOn(optScanRun).size(), 2u) << "one start, one stop";
        EXPECT_EQ(r.window.boxes.back().text, "Rückgabewert: -7");
        EXPECT_FALSE(r.ctx->state.StopInProgress);
        EXPECT_FALSE(r.ctx->state.PullErrorBoxOpen);
        EXPECT_EQ(r.ctx->state.Scanning, c.stopAccepted ? 0 : 1);

        // Still refused and still failing: the next tick tries once more, in a fresh pair.
        if (!c.stopAccepted) {
            PullTick(*r.ctx);
            EXPECT_EQ(r.Captions(),
                      (Strings{"Error", "Fehler beim Scan", "Error", "Fehler beim Scan"}));
            EXPECT_EQ(r.window.deepestBox, 1);
        }
    }
}

TEST_F(TickTest, RecordsKeepBeingCountedAndLoggedWhileTheErrorBoxIsOpen) {
    StartEndless();
    device.SetDescriptorResult(optScanRun, 5);  // the scan stays active
    device.QueuePulls({-5});
    window.whileBoxOpen = [&](const FakeWindow::Box& box) {
        if (box.caption != "Fehler beim Scan") return;
        device.QueuePulls({144, -6, 216});
        for (int i = 0; i < 3; ++i) PullTick(ctx);
    };
    PullTick(ctx);

    EXPECT_EQ(rig.Captions(), (Strings{"Error", "Fehler beim Scan"}));
    EXPECT_EQ(ctx.state.FRecordsScanned, 5);
    ctx.log.CloseScanLog();
    EXPECT_EQ(rig.LoggedSequence(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(TickTest, LostLogDataIsShownWhenItAppearsAndWhenItsCountMoves) {
    ctx.logPath = "/dev/full";
    StartEndless();
    ASSERT_FALSE(ctx.log.Health().Lost());
    rig.front.outcomes.clear();
    device.QueuePulls({144, 0, 71, 216});
    for (int i = 0; i < 4; ++i) PullTick(ctx);
    const std::vector<Pulled> pulled = rig.front.All<Pulled>();
    ASSERT_EQ(pulled.size(), 3u) << "the empty pull reports nothing";
    const struct {
        bool lossChanged;
        int64_t lost;
    } expected[] = {{true, 2}, {false, 2}, {true, 5}};  // changed only when the count moved
    for (std::size_t i = 0; i < pulled.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pulled[i].lossChanged, expected[i].lossChanged);
        EXPECT_EQ(pulled[i].log.recordsLost, expected[i].lost);
        EXPECT_EQ(pulled[i].log.lastReason, "No space left on device");
        EXPECT_EQ(pulled[i].logPath, "/dev/full");
    }
    EXPECT_EQ(rig.front.IndexOf<ScanStopped>(), -1) << "the scan goes on";
    EXPECT_EQ(rig.front.IndexOf<PullFailed>(), -1);
}

// The real simulated board at 20,000 records per second, on the test's time: a pull takes at
// most 1,999 records, so a long gap between ticks is caught up over the following ones.
TEST(TickOnSimulatedBoard, EndlessScanLogsEveryRecordOnceInOrderAndTheSummaryCountsThemAll) {
    TempDir dir{"tst_tick"};
    FakeClock clock;  // nanoseconds, shared with the board
    SimDevice device(SimDevice::Warm("BaseSampleRate = 20000\nPhysMem = yes\n",
                                     [&clock] { return clock.counter; }));
    FakeWindow window;
    WindowPresenter presenter(window);
    auto ctx = std::make_unique<ScanContext>(device, clock, presenter);
    ctx->logPath = dir.At("Data.Txt");
    ctx->CounterFrequency = clock.frequency;
    ctx->FOnline = ConnectDevice(device, clock, presenter, ctx->options, {0, "SYSTEM.DAT", "x"});
    ASSERT_EQ(ctx->FOnline, 1);
    window.checked[Control::cbPhysMem] = true;

    ToggleScan(*ctx);
    ASSERT_TRUE(window.boxes.empty()) << window.boxes[0].text;
    ASSERT_EQ(window.Text(Control::edZusatzinfo), "rwPhysMem available!");
    ASSERT_EQ(window.Text(Control::laRecordSize), "72");
    for (int ms : {50, 50, 150, 50, 0, 20}) {
        clock.counter += ms * 1'000'000LL;
        PullTick(*ctx);
    }
    ToggleScan(*ctx);

    const int records = 320 * 20;  // 320 ms of recording
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].caption, "Messergebnis");
    EXPECT_EQ(window.boxes[0].text.rfind(std::to_string(records) + " Messungen: DP: A1 = ", 0), 0u)
        << window.boxes[0].text;
    std::vector<std::string> lines = ReadLogLines(ctx->logPath);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) ASSERT_EQ(std::stoi(lines[i]), i) << lines[i];
    EXPECT_EQ(ctx->state.FRecordsScanned, records);
}

}  // namespace

// What the ledger calls loss depends on the board's description alone: the same status word is
// an overflow on one board, something else on another, and unknown without a description.
TEST_F(TickTest, StatusBitsMeanLossOnlyWhereTheBoardsDescriptionSaysSo) {
    struct Case {
        const char* name;
        std::optional<BoardDescription> description;
        std::optional<bool> overflowed;
    };
    const Case cases[] = {
        {"overflow declared as 0x10", BoardDescription{0x10, {}, false, {}}, true},
        {"overflow declared elsewhere", BoardDescription{0x400, {}, false, {}}, false},
        {"no description", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRig r;
        r.device.description.description = c.description;
        r.device.QueueIntValues(optScanStatus, {0x14});
        r.device.QueueIntValues(optScanRecordSize, {72});
        ToggleScan(*r.ctx);
        PullTick(*r.ctx);
        ToggleScan(*r.ctx);
        EXPECT_EQ(r.ctx->state.ledger.SpoolOverflowed(), c.overflowed);
        EXPECT_EQ(r.ctx->state.ledger.Lossless(), c.overflowed != true);
    }
}

// A counter column declared: records the counter skipped are gaps, records whose counter does
// not move on (a pull that claims records it never filled) are counted once each, and both make
// the scan lossy. Without one, the same records pass unseen.
TEST_F(TickTest, ACounterColumnCountsGapsAndRepeatsInWhatWasDelivered) {
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "counter declared" : "no counter");
        ScanRig r;
        BoardDescription d;
        if (declared) d.counterColumn = 1;
        r.device.description.description = d;
        r.device.QueueIntValues(optScanStatus, {4});
        r.device.QueueIntValues(optScanRecordSize, {72});
        ToggleScan(*r.ctx);
        r.device.QueuePulls({4 + 72 * 3, 4 + 72 * 2, 4 + 72 * 2});
        PullTick(*r.ctx);            // 0 1 2
        r.device.nextSequence = 10;  // 3..9 never reached the program
        PullTick(*r.ctx);            // 10 11
        r.device.nextSequence = 11;  // 11 again, then 12
        PullTick(*r.ctx);
        ToggleScan(*r.ctx);
        EXPECT_EQ(r.LoggedSequence(), (std::vector<int>{0, 1, 2, 10, 11, 11, 12}));
        const RecordLedger& l = r.ctx->state.ledger;
        if (declared) {
            ASSERT_TRUE(l.counter.has_value());
            EXPECT_EQ(l.counter->gaps, 7);
            EXPECT_EQ(l.counter->repeats, 1);
            EXPECT_FALSE(l.Lossless());
        } else {
            EXPECT_FALSE(l.counter.has_value());
            EXPECT_TRUE(l.Lossless());
        }
    }
}

// Bytes delivered past the last record the log can take are not lost silently.
TEST_F(TickTest, BytesOfARecordCutShortAreCountedAsDropped) {
    const struct {
        int32_t bytes;
        int64_t cutShort;
    } cases[] = {{4 + 72 * 13 + 60, 60}, {4 + 72 * 2, 0}, {72 * 2, 0}, {3, 0}, {4 + 72 + 67, 67}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ScanRig r;
        r.device.QueueIntValues(optScanStatus, {4});
        r.device.QueueIntValues(optScanRecordSize, {72});
        ToggleScan(*r.ctx);
        r.device.QueuePulls({c.bytes});
        PullTick(*r.ctx);
        EXPECT_EQ(r.ctx->state.ledger.partialBytes, c.cutShort);
        EXPECT_EQ(r.ctx->state.ledger.Lossless(), c.cutShort == 0);
    }
}

// A failed pull of the stop's drain ends the drain and the scan, is said, and stays in the
// ledger; the window shows it where it shows the log's notices.
TEST_F(TickTest, AFailedDrainPullIsItsOwnOutcome) {
    StartEndless();
    device.QueuePulls({144, -5, 216});
    PullTick(ctx);
    window.boxes.clear();
    ToggleScan(ctx);
    EXPECT_EQ(ctx.state.Scanning, 0);
    EXPECT_EQ(ctx.state.ledger.drainFailed, -5);
    EXPECT_FALSE(ctx.state.ledger.Lossless());
    EXPECT_EQ(device.Count(FakeDevice::Fn::rdScannerBuffer), 2) << "no pull after the failed one";
    EXPECT_EQ(window.texts[Control::edZusatzinfo],
              "Scan Stop: R\u00fcckgabewert: -5 - records left in the board");
}

// Without a record size nothing can be counted: the stop's drain takes one pull and ends, rather
// than pausing on every pull of a board that keeps delivering.
TEST_F(TickTest, TheDrainEndsAtAPullItCannotCount) {
    device.QueueIntValues(optScanStatus, {4});
    device.QueueIntValues(optScanRecordSize, {0});
    ToggleScan(ctx);
    device.SetResult(FakeDevice::Fn::rdScannerBuffer, 4 + 72 * 100);  // for ever
    ToggleScan(ctx);
    EXPECT_EQ(ctx.state.Scanning, 0);
    EXPECT_EQ(device.Count(FakeDevice::Fn::rdScannerBuffer), 1);
    EXPECT_EQ(ctx.state.ledger.droppedBytes, 4 + 72 * 100);
    EXPECT_FALSE(ctx.state.ledger.Lossless());
}
