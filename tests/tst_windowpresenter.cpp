// The window's presenter: the scan's typed outcomes become the window's exact texts and boxes.
// The scan's own tests assert the outcomes; the wording is checked here, once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/windowpresenter.h"
#include "tests/support/fakewindow.h"

namespace {

using Strings = std::vector<std::string>;

LogHealth LostToFullDisk(int64_t records) {
    LogHealth h;
    h.writeFailed = true;
    h.recordsLost = records;
    h.reason = h.lastReason = "No space left on device";
    return h;
}

TEST(WindowPresenter, OutcomesOfTheTickAndTheStopBecomeTheWindowsTexts) {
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
        {"stopped after a loss",
         ScanStopped{5, last, "/dev/full", LostToFullDisk(3), true, {}},
         {"text:buScanStart:Scan Start",
          "text:edZusatzinfo:/dev/full: No space left on device - 3 records not logged",
          "box:Messergebnis:5 Messungen: DP: A1 = 4.125000 A2 = 4.375000 A3 = 4.625000\n"
          "/dev/full: No space left on device - 3 records not logged\n",
          "closed:Messergebnis"}},
    };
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
    FakeWindow window;
    WindowPresenter presenter(window);
    RecordLedger ledger;
    ledger.delivered = 5;
    ledger.logged = 5;
    std::string tipWhileOpen;
    window.whileBoxOpen = [&](const FakeWindow::Box&) {
        tipWhileOpen = window.toolTips[Control::laScanned];
    };
    presenter.Present(ScanStopped{5, {}, "Data.Txt", {}, false, ledger});
    EXPECT_EQ(tipWhileOpen.rfind("Records: ", 0), 0u) << tipWhileOpen;
    EXPECT_NE(tipWhileOpen.find('5'), std::string::npos) << tipWhileOpen;
}

}  // namespace
