// The hand-over to the live plot: the scan start announces a new scan, and the tick and the
// single shot pass on exactly the batches they logged, from the scan buffer, after the log call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/scancontrol.h"
#include "tests/support/scanrig.h"

namespace {

// Writes down what reaches it, and when, against the log's lines at that moment.
struct RecordingSink final : RecordSink {
    explicit RecordingSink(ScanRig& r) : rig(r) {}
    void ScanBegins() override { events.push_back("begin"); }
    void Records(const unsigned char* buffer, int32_t count) override {
        EXPECT_EQ(buffer, rig.ctx->log.Buffer());
        std::string e = "records:" + std::to_string(count);
        if (count > 0)
            e += ":" + std::to_string(ReadInt32(RecordAt(buffer, 0))) + ".." +
                 std::to_string(ReadInt32(RecordAt(buffer, count - 1)));
        // The log call came first: its lines are in the file by now (flushed at the close).
        e += " logged:" + std::to_string(rig.ctx->log.Health().recordsWritten);
        events.push_back(e);
    }
    ScanRig& rig;
    std::vector<std::string> events;
};

TEST(RecordSink, EndlessScanHandsOverEveryLoggedBatchAfterItsLogCall) {
    ScanRig r;
    RecordingSink sink(r);
    r.ctx->sink = &sink;
    r.device.QueueIntValues(optScanStatus, {4});
    r.device.QueueIntValues(optScanRecordSize, {72});
    ToggleScan(*r.ctx);
    ASSERT_EQ(r.ctx->state.Scanning, 1);

    r.device.QueuePulls({144000, 0, 71, 3 * 72 + 5});
    for (int i = 0; i < 4; ++i) PullTick(*r.ctx);
    r.device.QueuePulls({72});
    ToggleScan(*r.ctx);  // the stop's drain tick hands over its record too
    ASSERT_EQ(r.ctx->state.Scanning, 0);

    EXPECT_EQ(sink.events,
              (std::vector<std::string>{"begin", "records:2000:0..1999 logged:2000",
                                        "records:0 logged:2000", "records:3:2000..2002 logged:2003",
                                        "records:1:2003..2003 logged:2004"}));
    EXPECT_EQ(r.LogLines().size(), 2004u);
}

TEST(RecordSink, DroppedAndFailedPullsReachNeitherLogNorPlot) {
    ScanRig r;
    RecordingSink sink(r);
    r.ctx->sink = &sink;
    r.device.QueueIntValues(optScanRecordSize, {0});  // no size to count by: dropped
    ToggleScan(*r.ctx);
    r.device.QueuePulls({720, -5});
    PullTick(*r.ctx);
    PullTick(*r.ctx);  // fails: the stop, then the box
    EXPECT_EQ(sink.events, std::vector<std::string>{"begin"});
    EXPECT_TRUE(r.LogLines().empty());
    EXPECT_EQ(r.ctx->log.Health().recordsWritten, 0);
}

TEST(RecordSink, SingleShotHandsOverItsOneReadAndEachStartBeginsAnew) {
    ScanRig r;
    RecordingSink sink(r);
    r.ctx->sink = &sink;
    r.window.checked[Control::cbEndlessScan] = false;
    r.device.QueueIntValues(optScanStatus, {0});
    r.device.QueueIntValues(optScanRecordSize, {72});
    r.device.QueuePulls({5 * 72 + 4, 2010 * 72});
    ToggleScan(*r.ctx);
    ToggleScan(*r.ctx);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"begin", "records:5:0..4 logged:5", "begin",
                                                     "records:2010:5..2014 logged:2010"}));
}

TEST(RecordSink, AStartTheRecorderRefusesBeginsNoScan) {
    ScanRig r;
    RecordingSink sink(r);
    r.ctx->sink = &sink;
    r.device.SetDescriptorResult(optScanCommit, 1);  // the configuration is refused
    ToggleScan(*r.ctx);
    EXPECT_EQ(r.ctx->state.Scanning, 0);
    EXPECT_TRUE(sink.events.empty());
}

}  // namespace
