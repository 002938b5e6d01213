// The window's presenter: the scan's typed outcomes become the window's exact texts and boxes.
// The scan's own tests assert the outcomes; the wording is checked here, once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/windowpresenter.h"
#include "scan/scanrecord.h"
#include "tests/support/fakewindow.h"
#include "tests/support/scopedlocale.h"

namespace {

using Strings = std::vector<std::string>;

// Builds the log health of a failed write that lost `records` records. Its reason shows up in the
// expected texts after the file name and before the count, as in "/dev/full: No space left on
// device - 5 records not logged".
LogHealth LostToFullDisk(int64_t records) {
    LogHealth h;
    h.writeFailed = true;
    h.recordsLost = records;
    h.reason = h.lastReason = "No space left on device";
    return h;
}

// Pulled cases with a loss differ in the flag after the LogHealth. It is false with 2 records
// lost, which gives only the count text, and true with 5 lost, which adds the loss line. The
// 5,000,000,002 case checks that the stop's count is printed whole.
TEST(WindowPresenter, OutcomesOfTheTickAndTheStopBecomeTheWindowsTexts) {
    // The values are exact eighths, so printing them with six decimals gives 4.125000, 4.375000
    // and 4.625000 with no rounding.
    const SummaryValues last{4.125, 4.375, 4.625};
    const struct {
        const char* what;
        ScanOutcome outcome;
        Strings events;
    } cases[] = {
        {"status polled", StatusPolled{4, 4}, {"text:laScannerStatus:00000004"}},
        {"pulled",
         Pulled{144, 2, 12, false, "Data.Txt", {}, false, false, {}},
         {"text:laScanned:12"}},
        // A loss already shown is not written again; a new one is.
        {"pulled, loss unchanged",
         Pulled{144, 2, 12, false, "/dev/full", LostToFullDisk(2), false, false, {}},
         {"text:laScanned:12"}},
        {"pulled, loss grew",
         Pulled{216, 3, 15, false, "/dev/full", LostToFullDisk(5), true, false, {}},
         {"text:laScanned:15",
          "text:edZusatzinfo:/dev/full: No space left on device - 5 records not logged"}},
        {"refused",
         PullRefused{144721},
         {"text:edZusatzinfo:Pull of 144721 bytes refused: more than the buffer holds"}},
        {"dropped",
         PullDropped{-72, 148},
         {"text:edZusatzinfo:Record Size -72: 148 Bytes dropped"}},
        {"failed",
         PullFailed{-5},
         {"box:Fehler beim Scan:Rückgabewert: -5", "closed:Fehler beim Scan"}},
        {"stopped",
         ScanStopped{5, last, "Data.Txt", {}, false, {}},
         {"text:buScanStart:Scan Start",
          "box:Messergebnis:5 Messungen: DP: A1 = 4.125000 A2 = 4.375000 A3 = 4.625000\n",
          "closed:Messergebnis"}},
        {"stopped, a count past 32 bits",
         ScanStopped{5'000'000'002, last, "Data.Txt", {}, false, {}},
         {"text:buScanStart:Scan Start",
          "box:Messergebnis:5000000002 Messungen: DP: A1 = 4.125000 A2 = 4.375000 A3 = 4.625000\n",
          "closed:Messergebnis"}},
        {"stopped after a loss",
         ScanStopped{5, last, "/dev/full", LostToFullDisk(3), true, {}},
         {"text:buScanStart:Scan Start",
          "text:edZusatzinfo:/dev/full: No space left on device - 3 records not logged",
          "box:Messergebnis:5 Messungen: DP: A1 = 4.125000 A2 = 4.375000 A3 = 4.625000\n"
          "/dev/full: No space left on device - 3 records not logged\n",
          "closed:Messergebnis"}},
    };
    // Each case gets a new window and presenter, so the events compared are only those the one
    // outcome produced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindow window;
        WindowPresenter presenter(window);
        presenter.Present(c.outcome);
        EXPECT_EQ(window.events, c.events);
    }
}

// The stop's account goes beside the count, before the box waits for the operator.
TEST(WindowPresenter, TheStopsLedgerIsTheCountsToolTipBeforeTheSummaryBox) {
    // The ledger's count goes into the laScanned tooltip, which must already be set while the
    // summary box is shown.
    FakeWindow window;
    WindowPresenter presenter(window);
    RecordLedger ledger;
    ledger.delivered = 5;
    ledger.logged = 5;
    std::string tipWhileOpen;
    // The callback runs while the box is open and copies the tooltip at that moment. A tooltip set
    // only after the box closed would leave tipWhileOpen without the "Records: " text.
    window.whileBoxOpen = [&](const FakeWindow::Box&) {
        tipWhileOpen = window.toolTips[Control::laScanned];
    };
    presenter.Present(ScanStopped{5, {}, "Data.Txt", {}, false, ledger});
    // rfind from position 0 returns 0 only when the tooltip begins with "Records: ".
    EXPECT_EQ(tipWhileOpen.rfind("Records: ", 0), 0u) << tipWhileOpen;
    // Only the presence of the delivered and logged count 5 is checked, not the exact wording
    // after the prefix.
    EXPECT_NE(tipWhileOpen.find('5'), std::string::npos) << tipWhileOpen;
}

// A start and a single shot as the scan reports them, outcome by outcome: the labels the start
// sets, the single shot's wait repainting its labels at once (the loop runs no event loop), and
// the buttons given back at its end.
TEST(WindowPresenter, TheStartsAndTheSingleShotsOutcomesBecomeTheWindowsTextsInOrder) {
    // Each case feeds its outcomes in order to one presenter, and the events must match as one
    // sequence. In the single shot, each text set during the wait is followed by a repaint of the
    // same value.
    const struct {
        const char* what;
        std::vector<ScanOutcome> outcomes;
        Strings events;
    } cases[] = {
        {"endless start",
         {ScanStarting{}, StartStatusRead{4}, RecordSizeRead{72}, RecorderRunning{},
          RecorderArmed{}, PhysMemProbed{0, true}, LogOpened{"Data.Txt", {}}, EndlessRecording{}},
         {"text:Edit1:...", "enable:cbEndlessScan:0", "text:laScannerStatus:00000004",
          "text:laScanned:", "text:laRecordSize:72", "text:buScanStart:Scan Stop", "text:Edit1:...",
          "text:Edit1:00000000", "check:cbPhysMem:1", "text:edZusatzinfo:rwPhysMem available!",
          "text:buScanStart:Scan Stop"}},
        {"single shot",
         {ShotBegins{}, ShotWaitStarting{}, ShotCountPolled{5}, ShotStatusPolled{0, 1},
          ShotCounted{7}, ShotRead{144, 0, 1000000000}, ShotEnded{144, 2, "Data.Txt", {}, {}, {}}},
         {"enable:buScanStart:0", "text:laCntr:", "text:laScanned:", "text:laScannerStatus:",
          "text:laScanned:5", "repaint:laScanned:5", "text:laScannerStatus:00000000",
          "repaint:laScannerStatus:00000000", "text:laCntr:1", "repaint:laCntr:1",
          "text:laScanned:7", "enable:buScanStart:1", "text:laScanned:7",
          "text:edZusatzinfo:TimerAuflösung: 0.001 µs",
          "text:Edit1:Lesezeit: 0 ms # 144 Bytes read! ", "text:buScanStart:Scan Start",
          "enable:cbEndlessScan:1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindow window;
        WindowPresenter presenter(window);
        for (const ScanOutcome& o : c.outcomes) presenter.Present(o);
        EXPECT_EQ(window.events, c.events);
        // None of these outcomes opens a message box.
        EXPECT_TRUE(window.boxes.empty());
    }
}

// The single shot's timed read: its time and rate in Edit1, the counter's resolution in
// edZusatzinfo unless the read was refused.
TEST(WindowPresenter, TheSingleShotsReadShowsItsTimeRateAndResolution) {
    // 15625000 counts at 1e9 per second is 15.625 ms, shown as 15 ms. The rate is 144720 /
    // 0.015625 = 9,262,080 bytes per second, shown as 9.3 MB/s, so a megabyte here is 10^6 bytes.
    // The resolution is one count: 1/1e9 s gives 0.001 µs, and 1/1e7 s gives 0.100 µs. A frequency
    // of 0 makes both texts "unbekannt".
    const struct {
        int32_t n;
        int64_t counts;     // counter counts the read call took
        int64_t frequency;  // counts per second
        const char* edit1;
        const char* info;
    } cases[] = {
        {144720, 15625000, 1000000000, "Lesezeit: 15 ms # 144720 Bytes read! Rate: 9.3 MB/s ",
         "TimerAuflösung: 0.001 µs"},
        // Exactly 1e-6 s: no rate.
        {144720, 1000, 1000000000, "Lesezeit: 0 ms # 144720 Bytes read! ",
         "TimerAuflösung: 0.001 µs"},
        {144720, 0, 1000000000, "Lesezeit: 0 ms # 144720 Bytes read! ", "TimerAuflösung: 0.001 µs"},
        {144, 156250, 10000000, "Lesezeit: 15 ms # 144 Bytes read! Rate: 0.0 MB/s ",
         "TimerAuflösung: 0.100 µs"},
        {71, 15625000, 1000000000, "Lesezeit: 15 ms # 71 Bytes read! Rate: 0.0 MB/s ",
         "TimerAuflösung: 0.001 µs"},
        {0, 0, 1000000000, "Lesezeit: 0 ms # 0 Bytes read! ", "TimerAuflösung: 0.001 µs"},
        {-3, 15625000, 1000000000, "Lesezeit: 15 ms # -3 Bytes read! Rate: -0.0 MB/s ",
         "TimerAuflösung: 0.001 µs"},
        // More than the buffer holds: shown as the library said, and the end says why it was
        // not logged.
        {144721, 0, 1000000000, "Lesezeit: 0 ms # 144721 Bytes read! ",
         "Pull of 144721 bytes refused: more than the buffer holds"},
        {144720, 5, 0, "Lesezeit: unbekannt # 144720 Bytes read! ", "TimerAuflösung: unbekannt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        FakeWindow window;
        WindowPresenter presenter(window);
        // Edit1 comes from the timed read. edZusatzinfo is compared after the end as well: for
        // 144721 bytes the resolution text is replaced by the refusal.
        presenter.Present(ShotRead{c.n, c.counts, c.frequency});
        presenter.Present(ShotEnded{c.n, RecordsInRead(c.n), "Data.Txt", {}, {}, {}});
        EXPECT_EQ(window.Text(Control::Edit1), c.edit1);
        EXPECT_EQ(window.Text(Control::edZusatzinfo), c.info);
        EXPECT_TRUE(window.boxes.empty());
    }
}

TEST(WindowPresenter, NumbersUseAPointUnderAGermanLocale) {
    // The German locale uses a comma as its decimal separator. The test is skipped where that
    // locale cannot be set.
    ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    FakeWindow window;
    WindowPresenter presenter(window);
    // 144720 bytes in 1/64 s is 9,262,080 bytes per second, which the expected text shows as 9.3
    // with a point.
    presenter.Present(ShotRead{144720, 156250, 10000000});  // 1/64 s
    presenter.Present(ScanStopped{2, {1.125, 1.375, 1.625}, "Data.Txt", {}, false, {}});
    // The locale is restored only after both outcomes were presented, so every text compared was
    // formatted under the German locale.
    german.Restore();
    EXPECT_EQ(window.Text(Control::Edit1), "Lesezeit: 15 ms # 144720 Bytes read! Rate: 9.3 MB/s ");
    EXPECT_EQ(window.Text(Control::edZusatzinfo), "TimerAuflösung: 0.100 µs");
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "2 Messungen: DP: A1 = 1.125000 A2 = 1.375000 A3 = 1.625000\n");
}

}  // namespace
