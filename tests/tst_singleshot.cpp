// The single shot: the wait and its three ends, the operator ending a stuck wait, the count read
// and its box, the timed read with its texts, the log and the end of the scan.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "scan/scancontrol.h"
#include "tests/support/scanrig.h"
#include "tests/support/syncfault.h"

namespace {

using Fn = FakeDevice::Fn;
using Strings = std::vector<std::string>;

// A start without endless mode runs the single shot before it returns. `statuses` are the
// single shot's status reads in turn (the start's own read comes first and shows 0), `counts`
// its record count reads; the last value of each repeats.
void Shoot(ScanRig& r, std::vector<int32_t> statuses, std::vector<int32_t> counts) {
    r.window.checked[Control::cbEndlessScan] = false;
    statuses.insert(statuses.begin(), 0);
    r.device.QueueIntValues(optScanStatus, statuses);
    r.device.QueueIntValues(optScanRecordCount, counts);
    r.device.QueueIntValues(optScanRecordSize, {72});
    ToggleScan(*r.ctx);
}

TEST(SingleShot, WaitPassesAreReportedThenTheScanIsReadTimedLoggedAndEnded) {
    ScanRig r;
    r.TraceOutcomes();
    r.device.QueuePulls({144});
    Shoot(r, {4, 0}, {5, 7});

    EXPECT_EQ(
        r.TraceFrom("out:ShotBegins"),
        (Strings{"out:ShotBegins", "dev:rd:optScanStatus", "out:ShotWaitStarting",
                 "dev:rd:optScanRecordCount", "out:ShotCountPolled:count=5", "dev:rd:optScanStatus",
                 "out:ShotStatusPolled:status=0,loops=1", "sleep:50", "dev:rd:optScanRecordCount",
                 "out:ShotCounted:count=7", "dev:rdScannerBuffer:144720",
                 "out:ShotRead:bytes=144,counts=0", "out:ShotEnded:bytes=144,records=2"}));
    EXPECT_EQ(r.window.waitPolls, 1);
    EXPECT_EQ(r.device.CallsOf(Fn::rdScannerBuffer)[0].pointer, r.ctx->buffer.data());
    EXPECT_EQ(r.LoggedSequence(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(r.ctx->log.IsOpen());
    EXPECT_TRUE(r.window.boxes.empty()) << "no summary";
    EXPECT_EQ(r.ctx->state.Scanning, 0);
    EXPECT_EQ(r.ctx->state.FRecordsScanned, 0);

    // Afterwards the tick shows the status and pulls nothing.
    ASSERT_EQ(r.ctx->state.StatusPolling, 1);
    int statusReads = r.device.Count(Fn::rdOptionInt, optScanStatus);
    r.window.checked[Control::cbEndlessScan] = true;
    PullTick(*r.ctx);
    EXPECT_EQ(r.device.Count(Fn::rdOptionInt, optScanStatus), statusReads + 1);
    EXPECT_EQ(r.device.Count(Fn::rdScannerBuffer), 1);
}

TEST(SingleShot, WaitEndsOnItsThreeConditions) {
    struct Case {
        const char* name;
        std::vector<int32_t> statuses, counts;
        int failingCountRead;   // k-th count read returns 3; 0: none
        int failingStatusRead;  // k-th status read of the single shot returns 3; 0: none
        int passes;
        int32_t counted;  // after the pause
    };
    const Case cases[] = {
        {"status bit clear at the first read", {0x3}, {37}, 0, 0, 0, 37},
        {"recording ends", {4, 4, 0}, {1, 2, 3}, 0, 0, 2, 3},
        {"count reaches 2000", {0xff}, {500, 1999, 2000, 2001}, 0, 0, 3, 2001},
        {"count read fails in a pass", {4}, {10, 20, 30}, 2, 0, 2, 30},
        {"first status read fails", {4}, {10}, 0, 1, 0, 10},
        {"status read fails in a pass", {4}, {10, 20}, 0, 2, 1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRig r;
        if (c.failingCountRead)
            r.device.SetDescriptorNthResult(optScanRecordCount, c.failingCountRead, 3);
        if (c.failingStatusRead)  // the start's own read comes first
            r.device.SetDescriptorNthResult(optScanStatus, c.failingStatusRead + 1, 3);
        Shoot(r, c.statuses, c.counts);

        EXPECT_EQ(r.window.waitPolls, c.passes);
        const std::vector<ShotStatusPolled> passes = r.front.All<ShotStatusPolled>();
        ASSERT_EQ(passes.size(), static_cast<std::size_t>(c.passes));
        for (int k = 0; k < c.passes; ++k)
            EXPECT_EQ(passes[static_cast<std::size_t>(k)].loops, k + 1);
        EXPECT_EQ(r.front.All<ShotCountPolled>().size(), static_cast<std::size_t>(c.passes));
        const std::vector<ShotCounted> counted = r.front.All<ShotCounted>();
        ASSERT_EQ(counted.size(), 1u);
        EXPECT_EQ(counted[0].count, c.counted);
        EXPECT_EQ(r.device.Count(Fn::rdOptionInt, optScanRecordCount), c.passes + 1);
        EXPECT_EQ(r.front.IndexOf<ShotCountRefused>(), -1)
            << "a failed call during the wait has no message";
        EXPECT_EQ(r.clock.sleeps, std::vector<int>{50});
        EXPECT_EQ(r.device.Count(Fn::rdScannerBuffer), 1);
        EXPECT_EQ(r.ctx->state.Scanning, 0);
    }
}

TEST(SingleShot, OperatorEndsAStuckWaitAndNothingRecordedIsLost) {
    ScanRig r;
    r.window.cancelWaitAt = [](int poll) { return poll == 3; };
    r.device.QueuePulls({216});
    Shoot(r, {4}, {5});  // the bit never clears, the count never moves

    EXPECT_EQ(r.window.waitPolls, 3);
    EXPECT_EQ(r.window.Text(Control::laCntr), "2");
    EXPECT_EQ(r.window.title, "Wait for the Scanner ended by the operator!");
    EXPECT_EQ(r.clock.sleeps, std::vector<int>{50});
    EXPECT_EQ(r.window.Text(Control::Edit1), "Lesezeit: 0 ms # 216 Bytes read! ");
    EXPECT_EQ(r.LoggedSequence(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(r.window.Text(Control::buScanStart), "Scan Start");
    EXPECT_TRUE(r.window.IsEnabled(Control::buScanStart));
    EXPECT_EQ(r.ctx->state.Scanning, 0);
    EXPECT_FALSE(r.ctx->log.IsOpen());
}

TEST(SingleShot, FailedCountReadShowsItsBoxWhileTheTickOnlyShowsTheStatusThenGoesOn) {
    ScanRig r;
    r.device.SetDescriptorNthResult(optScanRecordCount, 1, 9);
    r.device.QueuePulls({144});
    r.window.whileBoxOpen = [&](const FakeWindow::Box&) {
        PullTick(*r.ctx);
        EXPECT_EQ(r.device.Count(Fn::rdScannerBuffer), 0) << "the tick pulls nothing";
        EXPECT_EQ(r.window.Text(Control::laScannerStatus), "00004321");
    };
    Shoot(r, {0, 0x4321}, {100});  // no pass; the tick gets the second status

    ASSERT_EQ(r.window.boxes.size(), 1u);
    EXPECT_EQ(r.window.boxes[0].text, "Error at Using the Scanner!");
    EXPECT_EQ(r.window.boxes[0].caption, "Error");
    EXPECT_EQ(r.device.Count(Fn::rdOptionInt, optScanStatus), 3) << "start, single shot, tick";
    EXPECT_EQ(r.window.Text(Control::laScanned), "100");
    EXPECT_EQ(r.device.Count(Fn::rdScannerBuffer), 1);
    EXPECT_EQ(r.LogLines().size(), 2u);
    EXPECT_EQ(r.ctx->state.Scanning, 0);
}

struct ReadCase {
    int32_t n;
    int64_t counts;                  // counter counts that pass during the read call alone
    int64_t frequency;               // counts per second
    std::optional<int32_t> records;  // empty: refused, more than the buffer holds
    bool physMem = false;
};

const ReadCase kReads[] = {
    {144720, 15625000, 1000000000, 2010},
    {144720, 0, 1000000000, 2010},
    {144, 156250, 10000000, 2, true},
    {71, 15625000, 1000000000, 0},
    {0, 0, 1000000000, 0},
    {-3, 15625000, 1000000000, 0},
    {144721, 0, 1000000000, std::nullopt},
    {144720, 5, 0, 2010},  // a frequency of 0: only a fake clock gives it
};

class TimedReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(TimedReadTest, ReadTimeCoversTheReadCallAloneAndTheLogTakesWhatTheReadHolds) {
    const ReadCase& c = GetParam();
    ScanRig r;
    r.ctx->CounterFrequency = c.frequency;
    r.window.checked[Control::cbPhysMem] = c.physMem;
    if (c.physMem) r.device.QueuePulls({0});  // the start's probe: available
    r.device.QueuePulls({c.n});
    // Only the buffer read moves the counter by the case's amount; the pause moves it too, and
    // would show up in the timing if it lay between the two samples.
    r.device.onCall = [&](const FakeDevice::Call& call) {
        if ((call.fn == Fn::rdScannerBuffer || call.fn == Fn::SendReqScannerBuffer) &&
            call.capacity > 0)
            r.clock.counter += c.counts;
    };
    Shoot(r, {0}, {0});

    auto reads = r.device.CallsOf(c.physMem ? Fn::SendReqScannerBuffer : Fn::rdScannerBuffer);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back().capacity, 144720);
    const std::vector<ShotRead> read = r.front.All<ShotRead>();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].bytes, c.n);
    EXPECT_EQ(read[0].counts, c.counts);
    EXPECT_EQ(read[0].counterFrequency, c.frequency);
    const std::vector<ShotEnded> ended = r.front.All<ShotEnded>();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].bytes, c.n);
    EXPECT_EQ(ended[0].records, c.records);
    EXPECT_EQ(ended[0].ledger.refusedPulls, c.records ? 0 : 1);
    EXPECT_EQ(r.LogLines().size(), static_cast<std::size_t>(c.records.value_or(0)));
    EXPECT_EQ(r.ctx->state.Scanning, 0);
    EXPECT_TRUE(r.window.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Reads, TimedReadTest, testing::ValuesIn(kReads));

// The end of the shot syncs the log; what was lost, or may be, replaces the resolution text,
// after a refused read if there was one.
TEST(SingleShot, LostLogDataReplacesTheResolutionText) {
    const struct {
        const char* what;
        const char* logPath;  // nullptr: a file in the test's folder
        int32_t n;
        int syncError;
        const char* info;  // "<log>" stands for the log's path
    } cases[] = {
        {"full disk", "/dev/full", 144, 0, "<log>: No space left on device - 2 records not logged"},
        {"failing sync", nullptr, 144, EIO,
         "<log>: Input/output error - 2 records may not be on the disk"},
        {"log not opened and the read refused", "", 144721, 0,
         "Pull of 144721 bytes refused: more than the buffer holds; <log>: No such file or "
         "directory - 0 records not logged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScanRig r;
        if (c.logPath) r.ctx->logPath = c.logPath;
        r.device.QueuePulls({c.n});
        syncFault = {0, c.syncError};
        Shoot(r, {0}, {0});
        const int syncs = syncFault.calls;
        syncFault = {};
        EXPECT_EQ(syncs, c.logPath ? 0 : 1) << "only a file that was written has data to sync";
        std::string info = c.info;
        info.replace(info.find("<log>"), 5, r.ctx->logPath);
        EXPECT_EQ(r.window.Text(Control::edZusatzinfo), info);
        EXPECT_TRUE(r.window.boxes.empty());
    }
}

}  // namespace
