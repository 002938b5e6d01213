// The start/stop toggle: the start's call sequence and its two tests, the channel links, the
// physical-memory probe, and the stop's paths with the summary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/scancontrol.h"
#include "tests/support/recordingfront.h"
#include "tests/support/scanrig.h"
#include "tests/support/syncfault.h"

namespace {

using Fn = FakeDevice::Fn;
using Strings = std::vector<std::string>;

// The thirteen descriptor writes of the configuration step, in the order the first test's trace
// expects them: init, record limit, channels 1 to 10, commit. AllConfigWrites walks this table to
// give every one of them the same library result.
const OptionEntry kConfigWrites[] = {
    optScanInit,     optScanRecordLimit, optScanChannel1, optScanChannel2, optScanChannel3,
    optScanChannel4, optScanChannel5,    optScanChannel6, optScanChannel7, optScanChannel8,
    optScanChannel9, optScanChannel10,   optScanCommit};

// Fixture around a ScanRig. Its constructor queues a status of 4 and a record size of 72, so a
// start press gets past both of its reads. In these tests a pull of n bytes counts as n / 72 whole
// records: 144 is 2 records, 216 is 3, and 4 + 72 * 1999 is 1999.
class ScanControlTest : public testing::Test {
  protected:
    ScanControlTest() {
        device.QueueIntValues(optScanStatus, {4});
        device.QueueIntValues(optScanRecordSize, {72});
    }
    // Everything after the first `from` events.
    Strings EventsFrom(std::size_t from) const {
        // Copies window.events after the first `from` entries. `from` must not exceed
        // events.size(), so it is taken from events.size() before the press under test.
        return Strings(window.events.begin() + static_cast<long>(from), window.events.end());
    }

    // Declared before the three references so it is built first. Members initialize in declaration
    // order, so device, window and ctx bind to a constructed rig.
    ScanRig rig;
    FakeDevice& device = rig.device;
    FakeWindow& window = rig.window;
    ScanContext& ctx = *rig.ctx;
};

TEST_F(ScanControlTest, EndlessStartConfiguresLinksStartsProbesAndOpensTheLogInThisOrder) {
    window.checked[Control::cbWaitForStrobe] = true;
    window.checked[Control::cbPhysMem] = true;
    // Preset to a nonzero count so that the start's reset to 0 (checked below) is visible.
    ctx.state.FRecordsScanned = 99;
    // From here on rig.trace interleaves outcomes ("out:"), device calls ("dev:") and sleeps, so a
    // single comparison pins their relative order.
    rig.TraceOutcomes();

    ToggleScan(ctx);

    // A record limit of 0 is written here without the endless box being set. The next test shows 0
    // is the endless case, so the rig's window starts with that box ticked.
    Strings expected = {"out:ScanStarting", "out:BoardDescribed", "dev:wr:optScanInit=1",
                        "dev:wr:optScanRecordLimit=0"};
    // Each channel write carries the value 0. What links a channel to its source travels in the
    // descriptor's linkValue instead, as the links test checks.
    for (int k = 1; k <= 10; ++k)
        expected.push_back("dev:wr:optScanChannel" + std::to_string(k) + "=0");
    // The order after the commit: status read, record size read, strobe write (1 because its box
    // is ticked), run, then the physical-memory probe. The log opens only after all of these.
    Strings rest = {"dev:wr:optScanCommit=1",
                    "dev:rd:optScanStatus",
                    "out:StartStatusRead:status=4",
                    "dev:rd:optScanRecordSize",
                    "out:RecordSizeRead:size=72",
                    "dev:wr:optScanWaitStrobe=1",
                    "dev:wr:optScanRun=1",
                    "out:RecorderRunning",
                    "out:RecorderArmed",
                    "dev:SendReqScannerBuffer:0",
                    "out:PhysMemProbed:available=1",
                    "out:LogOpened",
                    "out:EndlessRecording"};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(rig.trace, expected);

    // The probe is handed the context's own buffer. The probe test shows it asks for a capacity of
    // 0.
    EXPECT_EQ(device.CallsOf(Fn::SendReqScannerBuffer)[0].pointer, ctx.buffer.data());
    // One repaint, and it comes from the probe: the probe test expects no repaint when the box is
    // unticked.
    EXPECT_EQ(window.windowRepaints, 1);
    EXPECT_EQ(ctx.state.Scanning, 1);
    EXPECT_EQ(ctx.state.StatusPolling, 1);
    EXPECT_EQ(ctx.state.RecordSize, 72);
    EXPECT_EQ(ctx.state.FRecordsScanned, 0);
    EXPECT_EQ(ctx.summary.Values().a1, 0.0);
    EXPECT_EQ(ctx.summary.Values().a2, 0.0);
    EXPECT_EQ(ctx.summary.Values().a3, 0.0);
    // A start that passes both tests leaves the log open and shows no message box.
    EXPECT_TRUE(ctx.log.IsOpen());
    EXPECT_TRUE(window.boxes.empty());
}

// Endless ticked gives a record limit of 0, unticked gives 2000. The strobe write is 1 or 0 as its
// box is ticked or not. Each case builds a fresh rig so that the call lists of two starts never
// mix.
TEST_F(ScanControlTest, RecordLimitAndStrobeFollowTheirCheckBoxes) {
    struct Case {
        bool endless, strobe;
        int32_t limit, strobeValue;
    };
    for (Case c : {Case{true, false, 0, 0}, Case{false, true, 2000, 1}}) {
        SCOPED_TRACE(testing::Message() << "endless " << c.endless << " strobe " << c.strobe);
        ScanRig r;
        r.window.checked[Control::cbEndlessScan] = c.endless;
        r.window.checked[Control::cbWaitForStrobe] = c.strobe;
        ToggleScan(*r.ctx);
        ASSERT_EQ(r.device.CallsOn(optScanRecordLimit).size(), 1u);
        EXPECT_EQ(r.device.CallsOn(optScanRecordLimit)[0].value, c.limit);
        ASSERT_EQ(r.device.CallsOn(optScanWaitStrobe).size(), 1u);
        EXPECT_EQ(r.device.CallsOn(optScanWaitStrobe)[0].value, c.strobeValue);
    }
}

// One library outcome for a start press. `script` sets the fake's results before the press. The
// remaining fields are what must follow: the error box text, the Scanning and StatusPolling flags,
// whether the log is open, and the start button's caption.
struct ResultCase {
    const char* name;
    std::function<void(FakeDevice&)> script;
    const char* box;  // nullptr: no box
    int32_t scanning, polling;
    bool logOpen;
    const char* caption;
};

class StartResultTest : public testing::TestWithParam<ResultCase> {};

// The cases split in two. A configuration rejected (all writes 0, or a commit of 1) leaves
// Scanning 0 and the caption "Scan Start". A result of 6 passes the configuration but is refused
// at any start step; Scanning then stays 1, the caption reads "Scan Stop", and no log opens.
TEST_P(StartResultTest, ConfigurationTestLetsBit2ThroughTheStartTestDoesNot) {
    const ResultCase& c = GetParam();
    ScanRig rig;
    c.script(rig.device);
    ToggleScan(*rig.ctx);

    // Exactly one box when one is expected, none otherwise.
    EXPECT_EQ(rig.window.boxes.size(), c.box ? 1u : 0u);
    // The guard keeps a missing box from indexing an empty vector after the count check above has
    // failed.
    if (c.box && !rig.window.boxes.empty()) {
        EXPECT_EQ(rig.window.boxes[0].text, c.box);
        EXPECT_EQ(rig.window.boxes[0].caption, "Error");
    }
    const ScanState& s = rig.ctx->state;
    EXPECT_EQ(s.Scanning, c.scanning);
    EXPECT_EQ(s.StatusPolling, c.polling);
    EXPECT_EQ(rig.ctx->log.IsOpen(), c.logOpen);
    EXPECT_EQ(rig.window.Text(Control::buScanStart), c.caption);
    // Every case, accepted or rejected, leaves the endless box disabled after the press.
    EXPECT_FALSE(rig.window.IsEnabled(Control::cbEndlessScan));
    // A rejected configuration goes no further than the commit.
    EXPECT_EQ(rig.device.Count(Fn::rdOptionInt, optScanStatus), c.polling ? 1 : 0);
    EXPECT_EQ(rig.device.Count(Fn::wrOptionInt, optScanRun), c.polling ? 1 : 0);
}

// Gives all thirteen configuration writes the same result, for the cases where every one of them
// fails or every one returns 6.
void AllConfigWrites(FakeDevice& d, int32_t result) {
    for (OptionEntry e : kConfigWrites) d.SetDescriptorResult(e, result);
}

// Each case's `name` becomes its test name, so a failure names the library outcome it came from.
INSTANTIATE_TEST_SUITE_P(
    LibraryResults, StartResultTest,
    testing::Values(
        ResultCase{"AllFour", [](FakeDevice&) {}, nullptr, 1, 1, true, "Scan Stop"},
        ResultCase{"ConfigWritesAllSix", [](FakeDevice& d) { AllConfigWrites(d, 6); }, nullptr, 1,
                   1, true, "Scan Stop"},
        ResultCase{"OneConfigWriteZero",
                   [](FakeDevice& d) { d.SetDescriptorResult(optScanChannel7, 0); }, nullptr, 1, 1,
                   true, "Scan Stop"},
        ResultCase{"AllConfigWritesZero", [](FakeDevice& d) { AllConfigWrites(d, 0); },
                   "Error at Initialize of Scanner!", 0, 0, false, "Scan Start"},
        ResultCase{"CommitOne", [](FakeDevice& d) { d.SetDescriptorResult(optScanCommit, 1); },
                   "Error at Initialize of Scanner!", 0, 0, false, "Scan Start"},
        ResultCase{"StatusReadSix", [](FakeDevice& d) { d.SetDescriptorResult(optScanStatus, 6); },
                   "Error at Initialize the Scanner!", 1, 1, false, "Scan Stop"},
        ResultCase{"RecordSizeReadSix",
                   [](FakeDevice& d) { d.SetDescriptorResult(optScanRecordSize, 6); },
                   "Error at Initialize the Scanner!", 1, 1, false, "Scan Stop"},
        ResultCase{"StrobeWriteSix",
                   [](FakeDevice& d) { d.SetDescriptorResult(optScanWaitStrobe, 6); },
                   "Error at Initialize the Scanner!", 1, 1, false, "Scan Stop"},
        ResultCase{"RunSix", [](FakeDevice& d) { d.SetDescriptorResult(optScanRun, 6); },
                   "Error at Initialize the Scanner!", 1, 1, false, "Scan Stop"}),
    [](const testing::TestParamInfo<ResultCase>& info) { return info.param.name; });

TEST_F(ScanControlTest, LinksFollowTheSourcesLocationAndRecorderLocationsAreClearedEachStart) {
    // Handles as the connection left them in the sources, and what the library leaves in the
    // recorder descriptors at every call.
    for (std::size_t k = 0; k < ChannelLinks.size(); ++k)
        ctx.options[ChannelLinks[k].source].location = 1000 + static_cast<int32_t>(k);
    // optScanTimeFactor is not in the configuration table. It checks that a start clears only the
    // descriptors it writes.
    ctx.options[optScanTimeFactor].location = 77;
    // SetLocation makes the fake leave nonzero locations in the recorder descriptors at every
    // call: 501 for init, 502 for run, and 600 + channel for each link. A start must overwrite
    // these with 0.
    device.SetLocation(optScanInit, 501);
    device.SetLocation(optScanRun, 502);
    for (const ChannelLink& l : ChannelLinks) device.SetLocation(l.link, 600 + l.channel);

    // Three presses: start, stop, start. This gives two starts to compare and one stop in between.
    ToggleScan(ctx);
    EXPECT_EQ(ctx.options[optScanInit].location, 0) << "cleared after the init write";
    ToggleScan(ctx);                           // stop
    // The changed handle must reach the second start's links, so the links are read from the
    // sources at each start rather than kept.
    ctx.options[optSrcDbl13].location = 4242;  // a handle may change between scans
    ToggleScan(ctx);

    // At every call, across both starts, these descriptors go out with location 0.
    for (OptionEntry e : {optScanInit, optScanChannel1, optScanChannel10}) {
        SCOPED_TRACE(OptionName(e));
        for (const FakeDevice::Call& c : device.CallsOn(e)) EXPECT_EQ(c.d.location, 0);
    }
    auto runs = device.CallsOn(optScanRun);
    ASSERT_EQ(runs.size(), 3u);
    // The stop sends the run descriptor without clearing it, so the 502 the library left is still
    // there. Only a start clears it.
    EXPECT_EQ(runs[1].d.location, 502) << "the stop writes the table as the start left it";
    EXPECT_EQ(runs[2].d.location, 0) << "the next start clears it";

    // Each link is written once per start, so twice in all, with value 0. Its linkValue is its
    // source's handle as that start found it: 4242 for links from optSrcDbl13 on the second start,
    // 1000 + k otherwise.
    for (int scan = 0; scan < 2; ++scan) {
        for (std::size_t k = 0; k < ChannelLinks.size(); ++k) {
            const ChannelLink& l = ChannelLinks[k];
            SCOPED_TRACE(testing::Message() << "scan " << scan << " channel " << l.channel);
            auto calls = device.CallsOn(l.link);
            ASSERT_EQ(calls.size(), 2u);
            int32_t want = 1000 + static_cast<int32_t>(k);
            if (scan == 1 && l.source == optSrcDbl13) want = 4242;
            EXPECT_EQ(calls[scan].d.linkValue, want);
            EXPECT_EQ(calls[scan].value, 0);
        }
    }
    EXPECT_EQ(ctx.options[optScanTimeFactor].location, 77) << "never cleared by a start";
}

// With FOnline 0, a press does nothing either way. Both the start path (Scanning 0) and the stop
// path (Scanning 1) leave the device, the window, StatusPolling and the clock untouched.
TEST(ScanControlOffline, PressChangesNothingAndCallsNothing) {
    ScanRig rig;
    rig.ctx->FOnline = 0;
    rig.ctx->state.StatusPolling = 1;
    for (int32_t scanning : {0, 1}) {
        rig.ctx->state.Scanning = scanning;
        ToggleScan(*rig.ctx);
    }
    EXPECT_TRUE(rig.device.calls.empty());
    EXPECT_TRUE(rig.window.events.empty());
    EXPECT_EQ(rig.ctx->state.StatusPolling, 1);
    EXPECT_TRUE(rig.clock.sleeps.empty());
}

// When the box is ticked, the probe is one buffer request of capacity 0. Its result is shown in
// Edit1 as eight uppercase hex digits (-1 shows as FFFFFFFF). The box stays ticked only when the
// low 16 bits are zero: 0x00010000 and 0 keep it, 1 and -1 clear it. Unticked, nothing is called
// and nothing is repainted.
TEST(ScanControlProbe, PhysicalMemoryProbeTicksTheBoxOnlyWhenTheLow16BitsAreZero) {
    struct Case {
        bool ticked;
        int32_t result;
        const char* edit1;
        bool after;
        const char* info;
    };
    const Case cases[] = {
        {true, 0x00010000, "00010000", true, "rwPhysMem available!"},
        {true, 0, "00000000", true, "rwPhysMem available!"},
        {true, 1, "00000001", false, "rwPhysMem not available!"},
        {true, -1, "FFFFFFFF", false, "rwPhysMem not available!"},
        {false, 0, "...", false, "Zusatz Info"},  // no probe: the text stays as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ticked " << c.ticked << " result " << c.result);
        ScanRig rig;
        rig.window.checked[Control::cbPhysMem] = c.ticked;
        rig.device.SetResult(Fn::SendReqScannerBuffer, c.result);
        ToggleScan(*rig.ctx);
        EXPECT_EQ(rig.device.Count(Fn::SendReqScannerBuffer), c.ticked ? 1 : 0);
        EXPECT_EQ(rig.window.Text(Control::Edit1), c.edit1);
        EXPECT_EQ(rig.window.checked[Control::cbPhysMem], c.after);
        EXPECT_EQ(rig.window.Text(Control::edZusatzinfo), c.info);
        EXPECT_EQ(rig.window.windowRepaints, c.ticked ? 1 : 0);
        if (c.ticked) {
            EXPECT_EQ(rig.device.CallsOf(Fn::SendReqScannerBuffer)[0].capacity, 0);
        }
    }
}

// SetDescriptorNthResult counts calls from 1 (see the "start, stop, this start" case further
// down). So only the first commit returns 1, and only the first press is rejected.
TEST_F(ScanControlTest, NextPressAfterRejectedConfigurationConfiguresAgainWithTheSameSetting) {
    device.SetDescriptorNthResult(optScanCommit, 1, 1);
    device.QueueIntValues(optScanStatus, {4, 0});  // the single shot then finds it done
    // Unticked, so each configuration writes a limit of 2000. The second press must repeat that
    // setting.
    window.checked[Control::cbEndlessScan] = false;
    window.SetText(Control::Edit1, "old");
    ToggleScan(ctx);
    ASSERT_EQ(rig.Captions(), Strings{"Error"});
    // The rejected start overwrote the stale "old" with "...".
    EXPECT_EQ(window.Text(Control::Edit1), "...");
    EXPECT_FALSE(window.IsEnabled(Control::cbEndlessScan));
    EXPECT_FALSE(ctx.log.IsOpen());

    // After a rejected configuration, Scanning stayed 0, so the next press takes the start path
    // again.
    ToggleScan(ctx);  // a second start, not a stop
    auto inits = device.CallsOn(optScanInit);
    auto limits = device.CallsOn(optScanRecordLimit);
    ASSERT_EQ(inits.size(), 2u);
    ASSERT_EQ(limits.size(), 2u);
    EXPECT_EQ(limits[1].value, 2000);
    // Run is written once, by the second start: the rejected configuration never reached it. A
    // single "Error" caption shows the second start passed.
    EXPECT_EQ(device.Count(Fn::wrOptionInt, optScanRun), 1);
    EXPECT_EQ(rig.Captions(), Strings{"Error"});
}

// A full endless scan: start, two ticks, stop. Records are numbered by the fake in pull order.
// The drain's tick brought records, so it pulls once more and finds the board empty.
TEST_F(ScanControlTest, StopDrainsAfter50MsUntilEmptyThenClosesTheLogAndShowsTheSummary) {
    ToggleScan(ctx);
    // The two ticks take 144 and 0. The 216 is left for the stop's drain.
    device.QueuePulls({144, 0, 216});  // 2 records, nothing, 3 records in the final tick
    PullTick(ctx);
    PullTick(ctx);
    rig.TraceOutcomes();
    int summaries = 0;
    // Runs while the summary box is up. By then the log is closed and holds all 5 records (2 from
    // the ticks, 3 from the drain). A timer tick arriving then must read nothing.
    window.whileBoxOpen = [&](const FakeWindow::Box&) {
        ++summaries;
        EXPECT_FALSE(ctx.log.IsOpen());
        EXPECT_EQ(rig.LogLines().size(), 5u);
        PullTick(ctx);  // the timer keeps firing: nothing is read any more
    };
    // The stop writes run 0, waits 50 ms, then pulls. The first drain pull brings 3 records, which
    // makes 5 scanned, so it pulls again; the empty pull ends the drain. The fake's record k
    // carries A1 = k + 0.125, A2 = k + 0.375, A3 = k + 0.625 (the sync test's two records end at
    // 1.125), so the fifth record gives 4.125, 4.375 and 4.625.
    ToggleScan(ctx);

    EXPECT_EQ(rig.trace,
              (Strings{"out:StopStarting", "dev:wr:optScanRun=0", "sleep:50",
                       "dev:rdScannerBuffer:144000", "out:Pulled:records=3,scanned=5,drain=1",
                       "dev:rdScannerBuffer:144000",
                       "out:ScanStopped:scanned=5,A1=4.125,A2=4.375,A3=4.625"}));
    EXPECT_EQ(summaries, 1);
    EXPECT_EQ(rig.LoggedSequence(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ctx.state.Scanning, 0);
    EXPECT_EQ(ctx.state.StatusPolling, 0);
    // The stop-in-progress flag must be cleared once the summary is done.
    EXPECT_FALSE(ctx.state.StopInProgress);
}

// A backlog in the board at the stop: the drain goes on while a pull brings any record (a board
// may hand out less than it holds, so a short pull is no sign of an empty board), and the first
// pull without a record ends it. The account of the records is the count label's tool tip, not a
// text the window shows.
TEST_F(ScanControlTest, StopDrainsABacklogUntilAPullBringsNoRecordAndTheLedgerIsTheToolTip) {
    ToggleScan(ctx);
    // A pull of 1999 whole records, with the 4 extra bytes that do not make a record.
    constexpr int32_t kFull = 4 + 72 * 1999;
    // The tick takes 144, which is 2 records. The drain then takes 1999, 1999, 7 and 5, and its
    // fifth pull finds the queue empty. That gives 2 + 3998 + 12 = 4012 logged records, 4010 of
    // them drained at the stop.
    device.QueuePulls({144, kFull, kFull, 4 + 72 * 7, 72 * 5});
    PullTick(ctx);
    // From here on device calls also land in window.events, so EventsFrom(before) sees only the
    // stop's calls.
    rig.TraceIntoEvents();
    const std::size_t before = window.events.size();
    ToggleScan(ctx);

    Strings pulls;
    // rfind with position 0 matches only at the start of the string, so this is a prefix test.
    for (const std::string& e : EventsFrom(before))
        if (e.rfind("dev:rdScannerBuffer", 0) == 0) pulls.push_back(e);
    EXPECT_EQ(pulls.size(), 5u) << "two full pulls, two short ones, and the empty one";
    EXPECT_EQ(rig.LogLines().size(), 2u + 2 * 1999 + 7 + 5);
    EXPECT_EQ(ctx.state.ledger.drained, 2 * 1999 + 7 + 5);
    EXPECT_EQ(window.toolTips[Control::laScanned],
              "Records: delivered 4012, logged 4012, lost at the file 0, drained at the stop 4010");
}

// Another recorder (a process of its own) writes the log: the press starts nothing, the board
// is not called, and the window says who holds the log.
TEST_F(ScanControlTest, ALogAnotherRecorderWritesIsNotTakenAndTheBoardNotTouched) {
    // Two pipes order the processes. `ready` says the child holds the lock; `done` tells the child
    // it may exit.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    // The child takes an fcntl write lock on the log and writes one line. It reports success as a
    // single byte, then waits on `done` before exiting. fcntl locks belong to the process, so the
    // parent sees the log held by another process until the child exits.
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const int fd = open(ctx.logPath.c_str(), O_WRONLY | O_CREAT, 0644);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        // The byte is 1 only if the open, the lock and the whole 6-byte write all succeeded.
        char byte = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 && write(fd, "kept\r\n", 6) == 6;
        // _exit keeps the child from running the test framework's exit handlers, which belong to
        // the parent.
        if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) != 1) _exit(2);
        _exit(0);
    }
    char byte = 0;
    // The parent blocks here until the child holds the lock, so the press below always finds the
    // log taken.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);

    // Refused before any device call. The window names the child's pid instead of showing a box,
    // and the child's line survives untouched.
    ToggleScan(ctx);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(ctx.state.Scanning, 0);
    EXPECT_EQ(
        window.Text(Control::edZusatzinfo),
        ctx.logPath + ": written by process " + std::to_string(other) + " - scan not started");
    EXPECT_EQ(window.Text(Control::buScanStart), "Scan Start");
    EXPECT_TRUE(window.boxes.empty());
    EXPECT_EQ(rig.LogLines(), Strings{"kept"});

    // Releasing the child ends it and frees its lock. waitpid reaps it before the second press.
    ASSERT_EQ(write(done[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    // Once the other recorder has gone, the log is this window's.
    ToggleScan(ctx);
    EXPECT_EQ(ctx.state.Scanning, 1);
    EXPECT_TRUE(rig.LogLines().empty());
}

TEST_F(ScanControlTest, RejectedStopKeepsTheScanAndTheLogAndTheNextPressStopsAgain) {
    ToggleScan(ctx);
    // The second run write is the stop's run 0. A result of 5 refuses it.
    device.SetDescriptorNthResult(optScanRun, 2, 5);
    ToggleScan(ctx);

    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "Error at Start of Scanner!");
    EXPECT_EQ(window.boxes[0].caption, "Error");
    // A refused stop keeps the scan and the log open, but turns status polling off and re-enables
    // the endless box. It never reaches the 50 ms wait or the drain.
    EXPECT_EQ(ctx.state.Scanning, 1);
    EXPECT_EQ(ctx.state.StatusPolling, 0);
    EXPECT_EQ(window.Text(Control::buScanStart), "Scan Stop");
    EXPECT_TRUE(window.IsEnabled(Control::cbEndlessScan));
    EXPECT_TRUE(ctx.log.IsOpen());
    EXPECT_TRUE(rig.clock.sleeps.empty());
    EXPECT_EQ(device.Count(Fn::rdScannerBuffer), 0) << "no drain tick";

    // Stop rejected: the box may be unticked now, and then the ticks read nothing.
    window.checked[Control::cbEndlessScan] = false;
    // With polling off, the tick reads nothing. The next press then takes the stop path again and
    // ends with the summary box after the earlier error.
    PullTick(ctx);
    ToggleScan(ctx);
    EXPECT_EQ(device.Count(Fn::rdScannerBuffer), 0);
    EXPECT_EQ(rig.Captions(), (Strings{"Error", "Messergebnis"}));
    EXPECT_EQ(ctx.state.Scanning, 0);
    EXPECT_FALSE(ctx.log.IsOpen());
}

TEST_F(ScanControlTest, StopAfterRejectedStartDrainsCountsButLogsNothing) {
    // The first run write returns 6, so the start is refused after configuring. Scanning stays 1,
    // and the log is never opened.
    device.SetDescriptorNthResult(optScanRun, 1, 6);
    ToggleScan(ctx);
    const std::vector<RunRefused> refused = rig.front.All<RunRefused>();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].results, 6);
    EXPECT_EQ(rig.front.IndexOf<LogOpened>(), -1);

    // The stop's drain brings 216 bytes, which is 3 records. They are counted in recordsScanned,
    // but with no log there is nothing to deliver them to.
    device.QueuePulls({216});
    ToggleScan(ctx);
    auto runs = device.CallsOn(optScanRun);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].value, 0);
    const std::vector<ScanStopped> stopped = rig.front.All<ScanStopped>();
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].recordsScanned, 3);
    // The summary's values come from what the log took: nothing.
    EXPECT_EQ(stopped[0].last.a1, 0.0);
    EXPECT_EQ(stopped[0].last.a2, 0.0);
    EXPECT_EQ(stopped[0].last.a3, 0.0);
    EXPECT_EQ(stopped[0].ledger.delivered, 0) << "no log was in its scan to take them";
    EXPECT_FALSE(std::filesystem::exists(ctx.logPath)) << "no log was ever opened";
}

// The count goes on past 32 bits; the values are the last logged record's, bit for bit.
TEST_F(ScanControlTest, TheStopReportsTheFull64BitCountAndTheLastLoggedValues) {
    ToggleScan(ctx);
    // Raised after the start has reset the count. The stop's drain of 144 bytes (2 records) must
    // carry it to 5,000,000,002, which is beyond 32 bits.
    ctx.state.FRecordsScanned = 5'000'000'000;
    device.QueuePulls({144});
    ToggleScan(ctx);
    const std::vector<ScanStopped> stopped = rig.front.All<ScanStopped>();
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].recordsScanned, 5'000'000'002);
    EXPECT_EQ(stopped[0].last.a1, ReadDouble(RecordAt(ctx.buffer.data(), 1) + kOffSummaryA1));
    EXPECT_EQ(stopped[0].last.a2, ReadDouble(RecordAt(ctx.buffer.data(), 1) + kOffSummaryA2));
    // A3 is read from a different offset than A1 and A2, and it still equals the summary's a3 bit
    // for bit.
    EXPECT_EQ(stopped[0].last.a3, ReadDouble(RecordAt(ctx.buffer.data(), 1) + kOffCol4A3));
    EXPECT_EQ(stopped[0].last.a1, 1.125);
    EXPECT_EQ(stopped[0].ledger.logged, 2);
}

TEST_F(ScanControlTest, LostLogDataIsShownAtOnceAndAddedUnderTheSummary) {
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
        bool lostAtStart;
    };
    // A directory as the log path fails at the open, so the loss shows at the start. /dev/full
    // opens but fails on the first write, so its loss shows only after the first tick.
    const Case cases[] = {
        {"log path is a directory", rig.dir, "Is a directory", true},
        {"full disk", "/dev/full", "No space left on device", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRig r;
        r.ctx->logPath = c.path;
        // A fresh rig gets the 72-byte record size here that the fixture's constructor would
        // otherwise queue.
        r.device.QueueIntValues(optScanRecordSize, {72});
        ToggleScan(*r.ctx);
        EXPECT_EQ(r.window.Text(Control::edZusatzinfo),
                  c.lostAtStart ? r.ctx->log.LossText() : "Zusatz Info");
        EXPECT_EQ(r.ctx->log.Health().Lost(), c.lostAtStart);
        r.device.QueuePulls({144});
        PullTick(*r.ctx);
        std::string loss = r.ctx->log.LossText();
        EXPECT_NE(loss.find(c.reason), std::string::npos) << loss;
        // The tick's 144 bytes are 2 records, and the loss text counts them.
        EXPECT_NE(loss.find(" 2 records"), std::string::npos) << loss;
        EXPECT_EQ(r.window.Text(Control::edZusatzinfo), loss);
        ToggleScan(*r.ctx);
        ASSERT_EQ(r.window.boxes.size(), 1u) << "no box but the summary";
        const std::string& text = r.window.boxes[0].text;
        // The loss has no box of its own. It is appended as the summary's last line, after a
        // newline.
        EXPECT_EQ(text.rfind("2 Messungen: DP: A1 = ", 0), 0u) << text;
        EXPECT_TRUE(text.ends_with("\n" + loss + "\n")) << text;
    }
}

// The loss state belongs to one scan: it starts empty at every start, also at one that is
// rejected before it opens its log, so a later summary never shows an earlier scan's loss.
TEST(ScanControlLoss, SummaryNeverShowsAnEarlierScansLoss) {
    struct Case {
        const char* name;
        bool openFailed;         // else a write failed
        bool configRejectedToo;  // a start rejected at the configuration comes first
    };
    const Case cases[] = {
        {"open failed, then a start rejected at the run command", true, false},
        {"open failed, then starts rejected at the configuration and the run command", true, true},
        {"write failed, then a start rejected at the run command", false, false},
        {"write failed, then starts rejected at the configuration and the run command", false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRig r;
        // The same two failures as the previous test: a directory fails at the open, /dev/full at
        // the first write.
        r.ctx->logPath = c.openFailed ? r.dir : "/dev/full";
        r.device.QueueIntValues(optScanRecordSize, {72});
        ToggleScan(*r.ctx);
        r.device.QueuePulls({144});
        PullTick(*r.ctx);
        ToggleScan(*r.ctx);
        ASSERT_EQ(r.window.boxes.size(), 1u);
        // The first scan's loss appears in its own summary. This is the state that must not leak
        // into a later summary.
        ASSERT_NE(r.window.boxes[0].text.find("2 records not logged"), std::string::npos)
            << r.window.boxes[0].text;

        if (c.configRejectedToo) {
            // The second commit call belongs to this press, so this configuration is rejected. The
            // loss state must already be empty.
            r.device.SetDescriptorNthResult(optScanCommit, 2, 1);
            ToggleScan(*r.ctx);
            ASSERT_EQ(r.Captions(), (Strings{"Messergebnis", "Error"}));
            EXPECT_FALSE(r.ctx->log.Health().Lost());
            EXPECT_EQ(r.ctx->log.LossText(), "");
        }
        // The configuration-rejected press never writes run (see the parameterized test), so the
        // third run call is this start in every case.
        r.device.SetDescriptorNthResult(optScanRun, 3, 6);  // start, stop, this start
        ToggleScan(*r.ctx);
        EXPECT_EQ(r.window.boxes.back().text, "Error at Initialize the Scanner!");
        r.device.QueuePulls({216});
        ToggleScan(*r.ctx);
        EXPECT_EQ(r.window.boxes.back().caption, "Messergebnis");
        // The stop's drain counts 3 records, but nothing is logged. The summary therefore shows
        // zero values and no loss line.
        EXPECT_EQ(r.window.boxes.back().text,
                  "3 Messungen: DP: A1 = 0.000000 A2 = 0.000000 A3 = 0.000000\n");
    }
}

// The stop makes the log durable before it shows the summary, and a failing sync is reported
// there like a failed write.
TEST(ScanControlSync, StopSyncsTheLogBeforeTheSummaryAndReportsAFailingSync) {
    for (int error : {0, EIO}) {
        SCOPED_TRACE(error);
        ScanRig r;
        r.device.QueueIntValues(optScanRecordSize, {72});
        ToggleScan(*r.ctx);
        r.device.QueuePulls({144, 0});
        // Arms the sync fault for this case: 0 leaves the sync succeeding, EIO makes it fail.
        syncFault = {0, error};
        // 2 records, then an empty tick. Neither tick may sync.
        for (int i = 0; i < 2; ++i) PullTick(*r.ctx);
        EXPECT_EQ(syncFault.calls, 0) << "the tick never syncs";
        // The sync has already run, exactly once, when the summary box opens.
        r.window.whileBoxOpen = [&](const FakeWindow::Box&) { EXPECT_EQ(syncFault.calls, 1); };
        ToggleScan(*r.ctx);
        syncFault = {};

        ASSERT_EQ(r.Captions(), Strings{"Messergebnis"});
        const std::string summary = "2 Messungen: DP: A1 = 1.125000 A2 = 1.375000 A3 = 1.625000\n";
        if (error == 0) {
            EXPECT_EQ(r.window.boxes[0].text, summary);
        } else {
            // A failed sync is reported with the records it may have left off the disk. The line
            // goes both under the summary and into the info field.
            const std::string loss =
                r.ctx->logPath + ": Input/output error - 2 records may not be on the disk";
            EXPECT_EQ(r.window.boxes[0].text, summary + loss + "\n");
            EXPECT_EQ(r.window.Text(Control::edZusatzinfo), loss);
        }
        EXPECT_EQ(r.LogLines().size(), 2u);
    }
}

}  // namespace

// The stop's drain as outcomes: a drain pull that fails is its own outcome, before the stop's
// summary, and the summary's ledger carries it; nothing is pulled after it.
TEST(ScanStopOutcomes, AFailedDrainPullIsSaidBeforeTheStopAndKeptInItsLedger) {
    // Built without the rig, so that every outcome is recorded by a RecordingFront and can be
    // checked by its type and position.
    FakeDevice device;
    FakeClock clock;
    RecordingFront front;
    TempDir dir;
    auto ctx = std::make_unique<ScanContext>(device, clock, front);
    // The press must be online to do anything, as the offline test shows.
    ctx->FOnline = 1;
    ctx->logPath = dir.At("Data.Txt");
    device.QueueIntValues(optScanStatus, {4});
    device.QueueIntValues(optScanRecordSize, {72});
    ToggleScan(*ctx);
    // The tick takes 3 records. The drain then takes 2 more, and the -7 pull ends it, so the last
    // entry is never pulled: 3 buffer reads in all, and 5 records delivered.
    device.QueuePulls({4 + 72 * 3, 4 + 72 * 2, -7, 4 + 72});
    PullTick(*ctx);
    ToggleScan(*ctx);  // drain: 2 records, then the failure

    const std::vector<DrainFailed> failed = front.All<DrainFailed>();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].code, -7);
    // The drain failure is reported before the stop's summary outcome.
    EXPECT_LT(front.IndexOf<DrainFailed>(), front.IndexOf<ScanStopped>());
    const std::vector<ScanStopped> stopped = front.All<ScanStopped>();
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].ledger.delivered, 5);
    EXPECT_EQ(stopped[0].ledger.drained, 2);
    EXPECT_EQ(stopped[0].ledger.drainFailed, -7);
    EXPECT_FALSE(stopped[0].ledger.Lossless());
    // Only the drain's failure outcome is reported; the stop does not also report it as a pull
    // failure.
    EXPECT_TRUE(front.All<PullFailed>().empty()) << "the stop under way owns the failure";
    EXPECT_EQ(device.Count(FakeDevice::Fn::rdScannerBuffer), 3);
}
