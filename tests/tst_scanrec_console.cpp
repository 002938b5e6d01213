#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "cli/consolewindow.h"
#include "cli/progress.h"
#include "cli/summary.h"
#include "tests/support/capturedfile.h"

namespace {

TEST(ConsoleWindow, ShowsTitlesBoxesAndChangedTextsAsLines) {
    CapturedFile err;
    Console console(err.File(), false);
    ConsoleWindow w(console);
    w.SetTitle("MainWindow");  // unchanged: the window raises no change either
    w.SetTitle("Booting ...");
    w.SetText(Control::Edit1, "...");
    w.SetText(Control::Edit1, "...");
    w.SetText(Control::edZusatzinfo, "TimerAuflösung: 0.001 µs");
    w.SetText(Control::laRecordSize, "72");
    w.SetText(Control::buScanStart, "Scan Stop");  // a button: state only
    w.ShowMessage("20 Messungen: DP: A1 = 1.000000 A2 = 2.000000 A3 = 3.000000\n", "Messergebnis");
    w.ShowMessage("Rückgabewert: -5", "Fehler beim Scan");
    EXPECT_EQ(err.Text(),
              "title: Booting ...\n"
              "Edit1: ...\n"
              "edZusatzinfo: TimerAuflösung: 0.001 µs\n"
              "laRecordSize: 72\n"
              "Messergebnis: 20 Messungen: DP: A1 = 1.000000 A2 = 2.000000 A3 = 3.000000\n"
              "Fehler beim Scan: Rückgabewert: -5\n");
    EXPECT_EQ(w.Text(Control::buScanStart), "Scan Stop");
    ASSERT_EQ(w.Boxes().size(), 2u);
    EXPECT_EQ(w.Boxes()[1].caption, "Fehler beim Scan");
}

TEST(ConsoleWindow, RunningLabelsFeedTheProgressAndArePrintedOnlyWhenAsked) {
    CapturedFile err;
    Console console(err.File(), false);
    ConsoleWindow w(console);
    for (int i = 1; i <= 100; ++i) {
        w.SetText(Control::laScanned, std::to_string(i));
        w.SetText(Control::laScannerStatus, "00000025");
        w.SetText(Control::laCntr, std::to_string(i));
    }
    EXPECT_EQ(err.Text(), "");
    w.SetText(Control::laCntr, "---");  // back to what was last printed: nothing to say
    w.PrintRunningLabels();
    EXPECT_EQ(err.Text(), "laScannerStatus: 00000025\nlaScanned: 100\n");
    w.PrintRunningLabels();
    EXPECT_EQ(err.Text(), "laScannerStatus: 00000025\nlaScanned: 100\n");
}

TEST(ConsoleWindow, StartsWithTheFormsStateAndLatchesACancelledWait) {
    CapturedFile err;
    Console console(err.File(), false);
    ConsoleWindow w(console);
    EXPECT_TRUE(w.Checked(Control::cbEndlessScan));
    EXPECT_FALSE(w.Checked(Control::cbWaitForStrobe));
    EXPECT_FALSE(w.Checked(Control::cbPhysMem));
    EXPECT_EQ(w.Position(Control::sbTimeFactor), 1);
    EXPECT_EQ(w.Title(), "MainWindow");

    EXPECT_FALSE(w.WaitCancelled());  // nobody to ask
    int asked = 0;
    w.cancelWait = [&asked] { return ++asked == 3; };
    EXPECT_FALSE(w.WaitCancelled());
    EXPECT_FALSE(w.WaitCancelled());
    EXPECT_TRUE(w.WaitCancelled());
    EXPECT_TRUE(w.WaitCancelled());
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(w.WaitWasCancelled());
}

TEST(Console, ProgressInPlaceIsClearedBeforeALineAndEndedAtTheFinish) {
    CapturedFile tty;
    Console inPlace(tty.File(), true);
    inPlace.Progress("1.0 s");
    inPlace.Progress("1.2 s");
    inPlace.Line("title: x");
    inPlace.Progress("1.5 s");
    inPlace.Finish();
    inPlace.Finish();
    EXPECT_EQ(tty.Text(), "\r1.0 s\033[K\r1.2 s\033[K\r\033[Ktitle: x\n\r1.5 s\033[K\n");

    CapturedFile file;
    Console plain(file.File(), false);
    plain.Progress("1.0 s");
    plain.Line("title: x");
    plain.Finish();
    EXPECT_EQ(file.Text(), "1.0 s\ntitle: x\n");
}

TEST(Progress, LineShowsTimesCountsRateStatusAndLoss) {
    ProgressSample s;
    s.elapsed = 12.34;
    s.total = 60.0;
    s.records = 246800;
    s.recordsPerSecond = 19999.6;
    s.status = "00000025";
    EXPECT_EQ(ProgressText(s),
              "12.3 s of 60.0 s, 47.7 s left, 246800 records, 20000/s, status 00000025");
    s.lost = 812;
    s.total.reset();
    s.status.clear();
    EXPECT_EQ(ProgressText(s), "12.3 s, 246800 records, 20000/s, 812 lost");
    s.total = 10.0;  // past the end: nothing negative
    EXPECT_NE(ProgressText(s).find("0.0 s left"), std::string::npos);
}

TEST(Progress, MeterPrintsOncePerIntervalWithTheRateOverIt) {
    CapturedFile file;
    Console plain(file.File(), false);
    ProgressMeter meter(plain, true);
    for (int tick = 0; tick <= 60; ++tick) {  // 3 s of 50 ms ticks, 1000 records each
        ProgressSample s;
        s.elapsed = tick * 50 / 1000.0;
        s.records = tick * 1000;
        meter.Update(s);
    }
    EXPECT_EQ(file.Text(),
              "1.0 s, 20000 records, 20000/s\n"
              "2.0 s, 40000 records, 20000/s\n"
              "3.0 s, 60000 records, 20000/s\n");

    CapturedFile quiet;
    Console q(quiet.File(), false);
    ProgressMeter off(q, false);
    for (int tick = 0; tick <= 60; ++tick) off.Update({tick * 0.05, {}, tick, {}, "", 0});
    EXPECT_EQ(quiet.Text(), "");
}

TEST(JsonSummary, NumbersAreExactAndLocaleFreeAndNonFiniteOnesAreStrings) {
    EXPECT_EQ(JsonNumber(0.1), "0.1");
    EXPECT_EQ(JsonNumber(-2.5e-300), "-2.5e-300");
    EXPECT_EQ(JsonNumber(1e21), "1e+21");
    EXPECT_EQ(JsonNumber(std::numeric_limits<double>::infinity()), "\"inf\"");
    EXPECT_EQ(JsonNumber(-std::numeric_limits<double>::infinity()), "\"-inf\"");
    EXPECT_EQ(JsonNumber(std::nan("")), "\"nan\"");
    EXPECT_EQ(JsonString("a\"b\\c\n\t\x01ü"), "\"a\\\"b\\\\c\\n\\t\\u0001ü\"");
}

TEST(JsonSummary, EndlessSingleAndClearUsersCarryTheirFields) {
    RunSummary s;
    s.command = "endless";
    s.exitCode = 4;
    s.connected = true;
    s.recordsScanned = 1000;
    s.recordsLogged = 188;
    s.recordsLost = 812;
    s.lossReason = "No space left on device";
    s.a1 = 1.5;
    s.a2 = -0.25;
    s.a3 = std::numeric_limits<double>::quiet_NaN();
    s.status = "00000025";
    EXPECT_EQ(JsonSummary(s),
              "{\"command\":\"endless\",\"exitCode\":4,\"connected\":true,\"recordsScanned\":1000,"
              "\"recordsLogged\":188,\"recordsLost\":812,\"lossReason\":\"No space left on "
              "device\",\"bytesDropped\":0,\"A1\":1.5,\"A2\":-0.25,\"A3\":\"nan\","
              "\"status\":\"00000025\"}");

    RunSummary one;
    one.command = "single";
    one.bytesRead = 144004;
    one.readTimeMs = 0.0;
    one.megabytesPerSecond = std::numeric_limits<double>::infinity();
    const std::string json = JsonSummary(one);
    EXPECT_NE(json.find("\"lossReason\":null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"status\":null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"bytesRead\":144004,\"readTimeMs\":0,\"megabytesPerSecond\":\"inf\","
                        "\"waitCancelled\":false}"),
              std::string::npos)
        << json;

    RunSummary clear;
    clear.command = "clear-users";
    clear.clearUsersResult = "FFFFFFFF";
    EXPECT_EQ(JsonSummary(clear),
              "{\"command\":\"clear-users\",\"exitCode\":0,\"connected\":false,"
              "\"result\":\"FFFFFFFF\"}");
}

}  // namespace
