// The record stream: the scan start announces a new scan, the tick and the single shot publish
// exactly the batches they pulled, from the scan buffer, numbered in the scan; the log, the first
// subscriber, has taken each batch before a later one hears of it and is closed by the end, which
// carries the ledger; a subscriber that joins late is told where it joined.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/scancontrol.h"
#include "tests/support/scanrig.h"

namespace {

// Writes down what reaches it, and when, against the log's lines at that moment.
struct RecordingSink final : RecordSubscriber {
    explicit RecordingSink(ScanRig& r) : rig(r) {}
    void Begin(const ScanBegin& b) override {
        events.push_back(b.joinedAt == 0 ? "begin" : "joined at " + std::to_string(b.joinedAt));
        EXPECT_EQ(b.lanes.size(), static_cast<std::size_t>(kRecordLanes));
        next = b.joinedAt;
    }
    void Batch(const RecordBatch& batch) override {
        const unsigned char* buffer = batch.buffer;
        const int32_t count = batch.count;
        EXPECT_EQ(batch.first, next) << "batches follow each other without a gap";
        next += count;
        EXPECT_EQ(buffer, rig.ctx->buffer.data());
        std::string e = "records:" + std::to_string(count);
        if (count > 0)
            e += ":" + std::to_string(ReadInt32(RecordAt(buffer, 0))) + ".." +
                 std::to_string(ReadInt32(RecordAt(buffer, count - 1)));
        // The log call came first: its lines are in the file by now (flushed at the close).
        e += " logged:" + std::to_string(rig.ctx->log.Health().recordsWritten);
        events.push_back(e);
    }
    void End(const ScanEnd& end) override {
        EXPECT_FALSE(rig.ctx->log.IsOpen()) << "the log closes at the end, before later consumers";
        events.push_back("end:" + std::to_string(end.ledger.delivered));
    }
    ScanRig& rig;
    std::vector<std::string> events;
    int64_t next = 0;
};

TEST(RecordStream, EndlessScanHandsOverEveryLoggedBatchAfterItsLogCall) {
    ScanRig r;
    RecordingSink sink(r);
    r.ctx->stream.Subscribe(sink);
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
                                        "records:3:2000..2002 logged:2003",
                                        "records:1:2003..2003 logged:2004", "end:2004"}));
    EXPECT_EQ(r.LogLines().size(), 2004u);
}

TEST(RecordStream, DroppedAndFailedPullsReachNeitherLogNorPlot) {
    ScanRig r;
    RecordingSink sink(r);
    r.ctx->stream.Subscribe(sink);
    r.device.QueueIntValues(optScanRecordSize, {0});  // no size to count by: dropped
    ToggleScan(*r.ctx);
    r.device.QueuePulls({720, -5});
    PullTick(*r.ctx);
    PullTick(*r.ctx);  // fails: the stop, then the box
    EXPECT_EQ(sink.events, (std::vector<std::string>{"begin", "end:0"}));
    EXPECT_TRUE(r.LogLines().empty());
    EXPECT_EQ(r.ctx->log.Health().recordsWritten, 0);
}

TEST(RecordStream, SingleShotHandsOverItsOneReadAndEachStartBeginsAnew) {
    ScanRig r;
    RecordingSink sink(r);
    r.ctx->stream.Subscribe(sink);
    r.window.checked[Control::cbEndlessScan] = false;
    r.device.QueueIntValues(optScanStatus, {0});
    r.device.QueueIntValues(optScanRecordSize, {72});
    r.device.QueuePulls({5 * 72 + 4, 2010 * 72});
    ToggleScan(*r.ctx);
    ToggleScan(*r.ctx);
    EXPECT_EQ(sink.events,
              (std::vector<std::string>{"begin", "records:5:0..4 logged:5", "end:5", "begin",
                                        "records:2010:5..2014 logged:2010", "end:2010"}));
}

TEST(RecordStream, AStartTheRecorderRefusesBeginsNoScan) {
    ScanRig r;
    RecordingSink sink(r);
    r.ctx->stream.Subscribe(sink);
    r.device.SetDescriptorResult(optScanCommit, 1);  // the configuration is refused
    ToggleScan(*r.ctx);
    EXPECT_EQ(r.ctx->state.Scanning, 0);
    EXPECT_TRUE(sink.events.empty());
}

// A consumer opened during a scan (the live plot by F2) is told where it joined, and then gets
// the batches from there on, numbered in the scan; one gone gets nothing more.
TEST(RecordStream, ALateSubscriberIsToldWhereItJoinedAndOneGoneHearsNoMore) {
    ScanRig r;
    r.device.QueueIntValues(optScanStatus, {4});
    r.device.QueueIntValues(optScanRecordSize, {72});
    ToggleScan(*r.ctx);
    r.device.QueuePulls({4 + 72 * 7, 4 + 72 * 2});
    PullTick(*r.ctx);
    RecordingSink late(r);
    r.ctx->stream.Subscribe(late);
    r.ctx->stream.Subscribe(late);  // twice: still one subscriber
    PullTick(*r.ctx);
    r.ctx->stream.Unsubscribe(late);
    r.device.QueuePulls({4 + 72});
    ToggleScan(*r.ctx);
    EXPECT_EQ(late.events, (std::vector<std::string>{"joined at 7", "records:2:7..8 logged:9"}));

    // Outside a scan there is nothing to join.
    RecordingSink idle(r);
    r.ctx->stream.Subscribe(idle);
    EXPECT_TRUE(idle.events.empty());
}

}  // namespace
