/*
 * Checks scanrec's console side. ConsolePresenter turns outcome events into prefixed lines on a
 * Console and keeps the first failure, the last status and the wait-cancel answer. Console draws
 * progress either in place on a terminal or as plain lines on a file. ProgressText and
 * ProgressMeter format progress and set how often it is printed. JsonNumber, JsonString,
 * JsonSummary and IsoUtc build the summary text. Each test writes into a CapturedFile or a string
 * and compares the result byte for byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "cli/consolepresenter.h"
#include "cli/progress.h"
#include "cli/summary.h"
#include "platform/jsontext.h"
#include "tests/support/capturedfile.h"

namespace {

TEST(ConsolePresenter, OutcomesBecomeLinesInTheSystemsWordsAndFailuresAreKept) {
    CapturedFile err;
    // With false the Console writes plain lines and no in-place progress codes, as the Console
    // test below shows for both settings.
    Console console(err.File(), false);
    ConsolePresenter p(console);
    p.Present(BootStarted{});
    p.Present(WentOnline{"scanrec"});
    p.Present(RecordSizeRead{72});
    // Status polls print no line; LastStatus keeps 0x25, the value from the poll that read.
    p.Present(StatusPolled{0x25, 4});
    p.Present(StatusPolled{0x99, -1});  // a failed read leaves the word it did not read
    // A refused pull is printed under "refused:" and is not a failure, so FirstFailure is still
    // empty right after it.
    p.Present(PullRefused{200000});
    EXPECT_FALSE(p.FirstFailure());
    // The first failure is latched: the StopRefused that follows still prints, but FirstFailure
    // keeps the code -5.
    p.Present(PullFailed{-5});
    p.Present(StopRefused{209});
    // Each outcome's text is compared verbatim, non-ASCII messages included, each behind its own
    // prefix.
    EXPECT_EQ(err.Text(),
              "connection: Booting ...\n"
              "connection: scanrec - Online Mode\n"
              "record size: 72\n"
              "refused: Pull of 200000 bytes refused: more than the buffer holds\n"
              "error: Fehler beim Scan: Rückgabewert: -5\n"
              "error: Error at Start of Scanner!\n");
    ASSERT_TRUE(p.FirstFailure());
    EXPECT_EQ(p.FirstFailure()->code, -5);
    EXPECT_EQ(p.LastStatus(), 0x25);
}

TEST(ConsolePresenter, ALogThatKeepsFailingIsSaidOncePerChangeOfCause) {
    CapturedFile err;
    Console console(err.File(), false);
    ConsolePresenter p(console);
    LogHealth full;
    full.writeFailed = true;
    full.reason = full.lastReason = "No space left on device";
    for (int tick = 1; tick <= 40; ++tick) {
        full.recordsLost = tick * 1000;
        // Only events whose last field is true print. Here that is tick 1, with 1000 lost; ticks 2
        // to 40 raise recordsLost but add no text.
        p.Present(Pulled{72004, 1000, tick * 1000, false, "Data.Txt", full, true, tick == 1});
    }
    LogHealth big = full;
    // A new lastReason, flagged again, gives a second line. The line still names reason, the first
    // cause, and carries the running total of 41000.
    big.lastReason = "File too large";
    big.recordsLost = 41000;
    p.Present(Pulled{72004, 1000, 41000, false, "Data.Txt", big, true, true});
    EXPECT_EQ(err.Text(),
              "log: Data.Txt: No space left on device - 1000 records not logged\n"
              "log: Data.Txt: No space left on device - 41000 records not logged\n");
    // The text names the first reason; the ledger counts the records under each.
}

TEST(ConsolePresenter, AnswersFromTheCommandLineAndLatchesACancelledWait) {
    CapturedFile err;
    Console console(err.File(), false);
    ConsolePresenter p(console);
    p.physMem = true;
    EXPECT_TRUE(p.PhysMemChosen());
    // The probe's answer replaces the physMem choice from the command line.
    p.Present(PhysMemProbed{0x10001, false});  // unticked, as the window's box is
    EXPECT_FALSE(p.PhysMemChosen());

    // With no cancelWait set, the wait cannot be cancelled.
    EXPECT_FALSE(p.WaitCancelled());  // nobody to ask
    int asked = 0;
    // The callback answers true on its third call. After that WaitCancelled latches and stops
    // asking, so asked stays 3 through the fourth query.
    p.cancelWait = [&asked] { return ++asked == 3; };
    EXPECT_FALSE(p.WaitCancelled());
    EXPECT_FALSE(p.WaitCancelled());
    EXPECT_TRUE(p.WaitCancelled());
    EXPECT_TRUE(p.WaitCancelled());
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(p.WaitWasCancelled());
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
    // On a terminal each progress text is written as "\r", the text, then "\033[K" to erase the
    // rest of the line. A Line first clears the progress with "\r\033[K" and ends in a newline.
    // Finish ends a progress text that is still showing with one newline, and a second Finish adds
    // nothing.
    EXPECT_EQ(tty.Text(), "\r1.0 s\033[K\r1.2 s\033[K\r\033[Ktitle: x\n\r1.5 s\033[K\n");

    CapturedFile file;
    Console plain(file.File(), false);
    plain.Progress("1.0 s");
    plain.Line("title: x");
    plain.Finish();
    // On a file, each progress text becomes a plain line of its own, and Finish has nothing left
    // to end.
    EXPECT_EQ(file.Text(), "1.0 s\ntitle: x\n");
}

TEST(Progress, LineShowsTimesCountsRateStatusAndLoss) {
    ProgressSample s;
    s.elapsed = 12.34;
    s.total = 60.0;
    s.records = 246800;
    s.recordsPerSecond = 19999.6;
    s.status = "00000025";
    // 12.34 is shown as 12.3. The time left is 60.0 − 12.34 = 47.66, shown as 47.7. The rate
    // 19999.6 is rounded to 20000 with no decimals.
    EXPECT_EQ(ProgressText(s),
              "12.3 s of 60.0 s, 47.7 s left, 246800 records, 20000/s, status 00000025");
    s.lost = 812;
    s.total.reset();
    s.status.clear();
    // With no total, the "of" and "left" parts are dropped; an empty status drops the status part,
    // and a nonzero lost count is appended.
    EXPECT_EQ(ProgressText(s), "12.3 s, 246800 records, 20000/s, 812 lost");
    s.total = 10.0;  // past the end: nothing negative
    EXPECT_NE(ProgressText(s).find("0.0 s left"), std::string::npos);
}

TEST(Progress, MeterPrintsOncePerIntervalWithTheRateOverIt) {
    CapturedFile file;
    Console plain(file.File(), false);
    // The second argument turns printing on; the meter below, built with false, prints nothing at
    // all.
    ProgressMeter meter(plain, true);
    for (int tick = 0; tick <= 60; ++tick) {  // 3 s of 50 ms ticks, 1000 records each
        ProgressSample s;
        s.elapsed = tick * 50 / 1000.0;
        s.records = tick * 1000;
        meter.Update(s);
    }
    // One line per whole second of elapsed time, at ticks 20, 40 and 60; tick 0 prints nothing.
    // The rate covers the last interval: 20000 records in 1.0 s is 20000/s.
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
    // The shortest text that gives the same double, with a dot as the decimal mark; 1e21 is
    // written in exponent form.
    EXPECT_EQ(JsonNumber(0.1), "0.1");
    EXPECT_EQ(JsonNumber(-2.5e-300), "-2.5e-300");
    EXPECT_EQ(JsonNumber(1e21), "1e+21");
    // Infinities and NaN become JSON strings, because JSON has no literal for them.
    EXPECT_EQ(JsonNumber(std::numeric_limits<double>::infinity()), "\"inf\"");
    EXPECT_EQ(JsonNumber(-std::numeric_limits<double>::infinity()), "\"-inf\"");
    EXPECT_EQ(JsonNumber(std::nan("")), "\"nan\"");
    EXPECT_EQ(JsonString("a\"b\\c\n\t\x01ü"), "\"a\\\"b\\\\c\\n\\t\\u0001ü\"");
    // Bytes that are not UTF-8 (a file name may hold any) become U+FFFD: the JSON stays valid.
    EXPECT_EQ(JsonString("bad\xff\xfe.txt"), "\"bad\\ufffd\\ufffd.txt\"");
    // A lead byte left without its continuation, and each byte of a sequence that is not allowed,
    // each become one U+FFFD. The well-formed sequences between them pass through unchanged.
    EXPECT_EQ(JsonString("\xc3(\xe2\x82\xac\xf0\x9f\x98\x80\xed\xa0\x80\xc0\xaf"),
              "\"\\ufffd(\xe2\x82\xac\xf0\x9f\x98\x80\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\"");
}

TEST(JsonSummary, EndlessSingleAndClearUsersCarryTheirFields) {
    RunSummary s;
    s.command = "endless";
    s.version = "0.1.0";
    s.logPath = "-";
    s.start = "2026-12-12T21:00:00.000Z";
    s.end = "2026-12-12T21:00:02.000Z";
    s.elapsedSeconds = 2.0;
    s.exitCode = 4;
    s.connected = true;
    s.recordsScanned = 1000;
    s.log.writeFailed = true;
    s.log.recordsWritten = 188;
    s.log.recordsLost = 812;
    s.log.reason = "No space left on device";
    s.ledger.delivered = 1000;
    s.ledger.logged = 188;
    s.ledger.AddLoss("No space left on device", 812);
    s.ledger.refusedPulls = 1;
    s.ledger.refusedBytes = 200000;
    s.a1 = 1.5;
    s.a2 = -0.25;
    s.a3 = std::numeric_limits<double>::quiet_NaN();
    s.status = 0x25;
    s.statusAfterStop = 0x01;
    s.ledger.overflowBits = 0x10;  // declared: seen, and not set
    s.ledger.partialBytes = 60;
    s.ledger.drainFailed = -5;
    s.unseen = {"counterGaps"};
    s.stalls = 2;
    s.longestStallSeconds = 1.5;
    // recordsPerSecond is derived as 1000 scanned over 2.0 s = 500, and 2.0 is written as 2.
    // Status words are written as eight hex digits, NaN in A3 becomes "nan", lostByReason lists
    // the AddLoss entry, and the lost records make both lossless flags false.
    EXPECT_EQ(JsonSummary(s),
              "{\"command\":\"endless\",\"version\":\"0.1.0\",\"exitCode\":4,"
              "\"connected\":true,\"error\":null,\"errorCode\":null,\"log\":\"-\","
              "\"start\":\"2026-12-12T21:00:00.000Z\",\"end\":\"2026-12-12T21:00:02.000Z\","
              "\"elapsedSeconds\":2,\"recordsPerSecond\":500,\"recordsScanned\":1000,"
              "\"recordsLogged\":188,\"recordsLost\":812,"
              "\"lossReason\":\"No space left on device\",\"syncFailed\":false,"
              "\"lossless\":false,"
              "\"ledger\":{\"delivered\":1000,\"logged\":188,\"lostAtFile\":812,"
              "\"lostByReason\":[{\"reason\":\"No space left on device\",\"records\":812}],"
              "\"refusedPulls\":1,\"refusedBytes\":200000,\"droppedBytes\":0,"
              "\"partialBytes\":60,\"drained\":0,\"drainCut\":false,\"drainFailed\":-5,"
              "\"spoolOverflowed\":false,\"counterGaps\":\"unknown\","
              "\"counterRepeats\":\"unknown\",\"lossless\":false},"
              "\"A1\":1.5,\"A2\":-0.25,\"A3\":\"nan\",\"status\":\"00000025\","
              "\"statusAfterStop\":\"00000001\",\"boardDescription\":null,"
              "\"unseen\":[\"counterGaps\"],\"stalls\":2,\"longestStallSeconds\":1.5}");

    RunSummary one;
    one.command = "single";
    // In a single-shot summary, start, status and lossReason become null when unset. No rate can
    // come from a 0 ms read time, so recordsPerSecond and megabytesPerSecond are null too.
    one.bytesRead = -5;
    one.readTimeMs = 0.0;
    const std::string json = JsonSummary(one);
    EXPECT_NE(json.find("\"lossReason\":null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"start\":null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"recordsPerSecond\":null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"status\":null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"bytesRead\":-5,\"readTimeMs\":0,\"megabytesPerSecond\":null,"
                        "\"waitCancelled\":false}"),
              std::string::npos)
        << json;

    RunSummary clear;
    clear.command = "clear-users";
    clear.clearUsersResult = -1;
    // A clear-users summary carries only the common fields and "result". The result -1 is written
    // as its eight hex digits, FFFFFFFF.
    EXPECT_EQ(JsonSummary(clear),
              "{\"command\":\"clear-users\",\"version\":\"\",\"exitCode\":0,"
              "\"connected\":false,\"error\":null,\"errorCode\":null,\"result\":\"FFFFFFFF\"}");
}

TEST(JsonSummary, TimesAreIsoUtcWithMilliseconds) {
    // Milliseconds since the epoch become ISO 8601 UTC text with exactly three digits of
    // milliseconds and a trailing Z.
    EXPECT_EQ(IsoUtc(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoUtc(1797111465123), "2026-12-12T21:37:45.123Z");
}

}  // namespace
