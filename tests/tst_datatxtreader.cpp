// scanview's reader and the program's answers: a log with CR LF or LF line ends, the log's
// non-finite texts, and every kind of malformed or missing file, by line number and exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/derivedeval.h"
#include "analysis/derivedlanes.h"
#include "logtext/logread.h"
#include "platform/asciitext.h"
#include "scan/recordformat.h"
#include "tests/support/testfiles.h"
#include "tests/support/writerlog.h"
#include "viewer/backgroundload.h"
#include "viewer/datatxtreader.h"
#include "viewer/sourcecheck.h"

namespace {

const std::string kLine1 = "    0\t\t1.500\t\t-0.125\t\t0.000\t\t2.718\t\t1234.500\t\t-3.750";
const std::string kLine2 = "123456\t\t+INF\t\t-INF\t\t+NAN\t\t-NAN\t\t-0.000\t\t1e3";

// Either line end, with or without a byte-order mark. A last line without its line end is still
// being written: it is left out, and the note says so.
TEST(DataTxtReader, ReadsSevenColumnsWithEitherLineEnd) {
    TempDir dir;
    for (const std::string bom : {"", "\xEF\xBB\xBF"}) {
        for (const std::string eol : {"\r\n", "\n"}) {
            for (const bool lastEnded : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << (bom.empty() ? "" : "BOM, ") << (eol.size() == 2 ? "CR LF" : "LF")
                             << (lastEnded ? "" : ", last line unended"));
                const std::string path =
                    dir.Write("Data.Txt", bom + kLine1 + eol + kLine2 + eol +
                                              (lastEnded ? "" : "    7\t\t1.2"));
                const DataTxt log = ReadDataTxt(path);
                EXPECT_EQ(log.error, "");
                EXPECT_EQ(log.note.empty(), lastEnded) << log.note;
                if (!lastEnded) {
                    EXPECT_EQ(log.note.rfind("line 3 has no line end", 0), 0u);
                }
                ASSERT_EQ(log.lines, 2);
                const ScanSeries& s = *log.series;
                EXPECT_EQ(s.Count(), 2);
                EXPECT_EQ(s.Value(0, 0), 0.0);
                EXPECT_EQ(s.Value(1, 0), 1.5);
                EXPECT_EQ(s.Value(2, 0), -0.125);
                EXPECT_EQ(s.Value(6, 0), -3.75);
                EXPECT_EQ(s.Value(0, 1), 123456.0);
                EXPECT_EQ(s.Value(1, 1), INFINITY);
                EXPECT_EQ(s.Value(2, 1), -INFINITY);
                EXPECT_TRUE(std::isnan(s.Value(3, 1)));
                EXPECT_TRUE(std::isnan(s.Value(4, 1)));
                EXPECT_TRUE(std::signbit(s.Value(5, 1)));
                EXPECT_EQ(s.Value(6, 1), 1000.0);
            }
        }
    }
}

// The log's own numbers take a fast path; every text gives the double from_chars gives, bit for
// bit: random "%.3f" and "%5i" texts, long mantissas, exponents and the ends of the range.
TEST(DataTxtReader, EveryNumberIsTheDoubleFromCharsGives) {
    TempDir dir;
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> exponent(-4, 16);
    std::vector<std::string> texts = {"0.000",
                                      "-0.000",
                                      "1.",
                                      ".5",
                                      "-.5",
                                      "+1.5",
                                      "007",
                                      "1e-400",
                                      "-1e-400",
                                      "1e400",
                                      "-1e400",
                                      "0.1e1",
                                      "123456789012345.6",
                                      "0." + std::string(400, '0') + "1",
                                      "1" + std::string(400, '0') + "e-10",
                                      "-1" + std::string(400, '0') + "e-10",
                                      "0." + std::string(400, '0') + "1e5",
                                      "0.0001e400",
                                      "9007199254740993",
                                      "999999999999999",
                                      "-999999999.999999"};
    char text[64];
    for (int i = 0; i < 20000; ++i) {
        const double v = std::pow(10.0, exponent(rng)) * (rng() & 1 ? 1 : -1);
        std::snprintf(text, sizeof text, i % 2 ? "%.3f" : "%.17g", v);
        texts.push_back(text);
    }
    std::string file;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        file += texts[i];
        file += (i % 7 == 6) ? "\r\n" : "\t\t";
    }
    while (texts.size() % 7) {
        texts.push_back("0");
        file += texts.back() + ((texts.size() % 7) ? "\t\t" : "\n");
    }
    const DataTxt log = ReadDataTxt(dir.Write("numbers.txt", file));
    ASSERT_EQ(log.error, "");
    ASSERT_EQ(static_cast<std::size_t>(log.lines) * 7, texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& t = texts[i];
        double want = 0;
        const char* from = t.data() + (t[0] == '+' ? 1 : 0);
        const auto r = std::from_chars(from, t.data() + t.size(), want);
        // Beyond the doubles: strtod tells too large (an infinity) from too small (a zero).
        if (r.ec == std::errc::result_out_of_range) want = std::strtod(from, nullptr);
        const double got = log.series->Value(static_cast<int>(i % 7), static_cast<int64_t>(i / 7));
        EXPECT_EQ(std::memcmp(&got, &want, 8), 0) << t << ": " << got << " vs " << want;
    }
}

// Line k of the logs below: every value exact in "%.3f", different on every line and lane.
void LineValues(int64_t k, double* v) {
    v[0] = static_cast<double>(k);
    for (int c = 1; c < kDataTxtColumns; ++c)
        v[c] = static_cast<double>(k % 4093) * 0.125 * c - 17.5 * c;
}

// A log longer than the lines held in full, read in parallel blocks: every line in its place
// across block ends (the last lines held, the others read back for a zoomed-in view), the whole
// log in the pyramid, a sparse index that stays small.
TEST(DataTxtReader, AnyLineReadBackAcrossBlocksInBoundedMemory) {
    TempDir dir;
    const int64_t kLines = DataTxt::kDetailRecords + 400'000;
    const std::string path = dir.At("Data.Txt");
    ASSERT_TRUE(WriteWriterLog(path, kLines, LineValues));
    DataTxt log = ReadDataTxt(path);
    ASSERT_EQ(log.error, "");
    ASSERT_EQ(log.lines, kLines);
    ScanSeries& s = *log.series;
    ASSERT_EQ(s.Count(), kLines);
    EXPECT_EQ(s.DetailBegin(), kLines - DataTxt::kDetailRecords);
    double v[kDataTxtColumns];
    auto expectHeld = [&](int64_t first, int64_t last) {
        for (int64_t k = first; k < last; ++k) {
            ASSERT_TRUE(s.HasDetail(k)) << k;
            LineValues(k, v);
            for (int c = 0; c < kDataTxtColumns; ++c) ASSERT_EQ(s.Value(c, k), v[c]) << k;
        }
    };
    expectHeld(s.DetailBegin(), kLines);
    for (int c = 0; c < kDataTxtColumns; ++c) {
        const MinMax m = s.Range(c, 0, kLines);
        EXPECT_EQ(m.min, c == 0 ? 0.0 : -17.5 * c);
        EXPECT_EQ(m.max, c == 0 ? kLines - 1.0 : 4092 * 0.125 * c - 17.5 * c);
    }

    // Zoomed in on lines that are no longer held: read back from the file, then held.
    for (const auto& [first, last] : {std::pair<int64_t, int64_t>{0, 50},
                                      {123'456, 130'000},
                                      {kLines - 20, kLines},
                                      {300'000, 300'000 + DataTxt::kDetailRecords}}) {
        SCOPED_TRACE(first);
        ASSERT_TRUE(log.ShowDetail(first, last));
        EXPECT_LE(s.DetailBegin(), first);
        EXPECT_GE(s.DetailEnd(), last);
        expectHeld(first, last);
    }
    // More than the detail window holds: the pyramid shows it.
    EXPECT_FALSE(log.ShowDetail(0, DataTxt::kDetailRecords + 1));
}

// Derived lanes beside the log's columns, for the window: their values where the reader adds
// the lines and where a zoomed-in view reads lines back from the middle of the log, the state of
// integ and ddt there as if every line before had been evaluated.
TEST(DataTxtReader, DerivedLanesGoOnFromTheirStateWhereverLinesAreReadBack) {
    TempDir dir;
    const int64_t kLines = DataTxt::kDetailRecords + 200'000;
    const std::string path = dir.At("Data.Txt");
    ASSERT_TRUE(WriteWriterLog(path, kLines, LineValues));
    auto derived = std::make_unique<DerivedLanes>();
    std::string why;
    std::vector<DerivedLaneDefinition> defs;
    for (const char* text : {"total=integ(c2)", "step=ddt(c3)"})
        defs.push_back(*ParseDerivedLane(text, why));
    ASSERT_TRUE(
        derived->Compile({{"c1"}, {"c2"}, {"c3"}, {"c4"}, {"c5"}, {"c6"}, {"c7"}}, defs, 0, why))
        << why;
    DataTxt log = FollowDataTxt(path, std::move(derived));
    ASSERT_EQ(log.lines, kLines);
    ScanSeries& s = *log.series;
    ASSERT_EQ(s.Lanes(), kDataTxtColumns + 2);

    // Sums of multiples of 1/8: exact, whatever order they are added in.
    std::vector<double> sum(static_cast<std::size_t>(kLines));
    double v[kDataTxtColumns], before[kDataTxtColumns];
    double running = 0;
    for (int64_t k = 0; k < kLines; ++k) {
        LineValues(k, v);
        running += v[1];
        sum[static_cast<std::size_t>(k)] = running;
    }
    auto expectHeld = [&](int64_t first, int64_t last) {
        for (int64_t k = first; k < last; ++k) {
            ASSERT_TRUE(s.HasDetail(k)) << k;
            LineValues(k, v);
            ASSERT_EQ(s.Value(kDataTxtColumns, k), sum[static_cast<std::size_t>(k)]) << k;
            if (k == 0) {
                ASSERT_TRUE(std::isnan(s.Value(kDataTxtColumns + 1, k)));
                continue;
            }
            LineValues(k - 1, before);
            ASSERT_EQ(s.Value(kDataTxtColumns + 1, k), v[2] - before[2]) << k;
        }
    };
    expectHeld(s.DetailBegin(), kLines);
    for (const auto& [first, last] :
         {std::pair<int64_t, int64_t>{0, 50}, {123'456, 130'000}, {777'777, 777'800}}) {
        SCOPED_TRACE(first);
        ASSERT_TRUE(log.ShowDetail(first, last));
        expectHeld(first, last);
    }
    // The lines still to come go on from the last line's state, not from a read-back's.
    EXPECT_EQ(s.Range(kDataTxtColumns, kLines - 1, kLines).max, sum.back());
}

// The parallel reader's blocks end anywhere, inside the byte-order mark or the last line still
// being written: that line is left out and said to be cut whichever block it starts or ends in.
TEST(DataTxtReader, ACutLastLineIsCutWhereverTheBlocksEnd) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        const std::string text = mark + kLine1 + "\r\n" + kLine2 + "\n" + kLine1.substr(0, 30);
        WriteFile(path, text);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (int64_t block = 1; block <= static_cast<int64_t>(text.size()) + 1; ++block) {
            SCOPED_TRACE(block);
            SCOPED_TRACE(mark.size());
            LogReadOptions o;
            o.blockBytes = block;
            o.threads = 2;
            int64_t handed = 0;
            const LogRead r = ReadLogLines(fd, o, [&](const LineBlock& b, int64_t) {
                handed += b.lines;
                return true;
            });
            EXPECT_EQ(r.error, "");
            EXPECT_EQ(r.lines, 2);
            EXPECT_EQ(handed, 2);
            EXPECT_EQ(r.end, static_cast<int64_t>(text.size() - 30));
            EXPECT_TRUE(r.cut);
        }
        ::close(fd);
    }
}

// The work done on the parsing cores once a block's place is known gets the lines before it,
// whatever the blocks' size and the number of cores racing to count them.
TEST(DataTxtReader, EachBlockIsCountedOnItsCoreWithTheLinesBeforeIt) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    ASSERT_TRUE(WriteWriterLog(path, 5000, LineValues));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const int64_t block : {64, 1000, 65536})
        for (const int threads : {1, 2, 3}) {
            SCOPED_TRACE(block);
            SCOPED_TRACE(threads);
            LogReadOptions o;
            o.blockBytes = block;
            o.threads = threads;
            o.linesBefore = 7;  // a read that goes on from lines read before
            o.counted = [](LineBlock& b, int64_t before) {
                b.pieces.first = before;
                b.pieces.rows = b.lines;
            };
            int64_t blocks = 0;
            const LogRead r = ReadLogLines(fd, o, [&](const LineBlock& b, int64_t before) {
                ++blocks;
                EXPECT_EQ(b.pieces.first, before);
                EXPECT_EQ(b.pieces.rows, b.lines);
                return true;
            });
            EXPECT_EQ(r.lines, 5000);
            EXPECT_GT(blocks, block < 65536 ? 10 : 0);
        }
    ::close(fd);
}

TEST(DataTxtReader, MalformedLineDeepInTheFileNamedByItsNumber) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    ASSERT_TRUE(WriteWriterLog(path, 300'000, LineValues));
    {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        std::fputs("    1\t\t2\r3\t\t3\t\t4\t\t5\t\t6\t\t7\r\n", f);
        std::fclose(f);
    }
    ASSERT_TRUE(WriteWriterLog(path, 300'000, LineValues, "ab"));
    const DataTxt log = ReadDataTxt(path);
    EXPECT_EQ(log.error, path + ": line 300001: column 2 is not a number: \"2\r3\"");
    EXPECT_EQ(log.lines, 300'000);
    EXPECT_EQ(log.series->Count(), 300'000);
    // Shown, the message keeps its CR from overwriting the terminal line.
    EXPECT_EQ(ascii::Printable(log.error).find('\r'), std::string::npos);
    EXPECT_NE(ascii::Printable(log.error).find("2\\r3"), std::string::npos);
}

// A log another process is writing: appended lines come in, a half line waits for its end, a
// malformed line stops the following, and a file that shrank (a new scan) starts over.
TEST(DataTxtReader, FollowsAGrowingLog) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    ASSERT_TRUE(WriteWriterLog(path, 1000, LineValues));
    DataTxt log = ReadDataTxt(path);
    ASSERT_EQ(log.lines, 1000);
    EXPECT_EQ(log.Follow(), DataTxt::Change::None);

    auto append = [&](const std::string& text) {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    ASSERT_TRUE(WriteWriterLog(path, 1500, LineValues, "ab"));
    append("  999\t\t1.2");  // "1.250" half written
    EXPECT_EQ(log.Follow(), DataTxt::Change::Grew);
    EXPECT_EQ(log.lines, 2500);
    EXPECT_EQ(log.series->Count(), 2500);
    // The lines read first are still held beside the appended ones.
    EXPECT_EQ(log.series->DetailBegin(), 0);
    EXPECT_EQ(log.series->Value(1, 999), 999 * 0.125 - 17.5);
    EXPECT_EQ(log.series->Value(1, 2499), 1499 * 0.125 - 17.5);
    EXPECT_EQ(log.error, "");
    EXPECT_EQ(log.Follow(), DataTxt::Change::None);
    append("50\t\t2.000\t\t3.000\t\t4.000\t\t5.000\t\t6.000\r\n");
    EXPECT_EQ(log.Follow(), DataTxt::Change::Grew);
    ASSERT_EQ(log.lines, 2501);
    EXPECT_EQ(log.series->Value(1, 2500), 1.25);
    EXPECT_EQ(log.series->Value(6, 2500), 6.0);
    EXPECT_EQ(log.note, "");

    // Paused on older lines: the appended ones go to the summary only, the held ones stay,
    // and the new ones are read back once viewed.
    ASSERT_TRUE(WriteWriterLog(path, 5, LineValues, "ab"));
    EXPECT_EQ(log.Follow(true), DataTxt::Change::Grew);
    EXPECT_EQ(log.lines, 2506);
    EXPECT_TRUE(log.series->HasDetail(2500));
    EXPECT_FALSE(log.series->HasDetail(2505));
    ASSERT_TRUE(log.ShowDetail(2501, 2506));
    EXPECT_EQ(log.series->Value(0, 2505), 4.0);

    append("oops\r\n");
    ASSERT_TRUE(WriteWriterLog(path, 10, LineValues, "ab"));
    EXPECT_EQ(log.Follow(), DataTxt::Change::None);
    EXPECT_EQ(log.error, path + ": line 2507: column 1 is not a number: \"oops\"");
    EXPECT_EQ(log.lines, 2506);

    // A new scan empties the file and writes again.
    ASSERT_TRUE(WriteWriterLog(path, 7, LineValues));
    EXPECT_EQ(log.Follow(), DataTxt::Change::Restarted);
    EXPECT_EQ(log.error, "");
    EXPECT_EQ(log.lines, 7);
    EXPECT_EQ(log.series->Count(), 7);
    EXPECT_EQ(log.series->Value(0, 6), 6.0);
    ASSERT_TRUE(WriteWriterLog(path, 0, LineValues));
    EXPECT_EQ(log.Follow(), DataTxt::Change::Restarted);
    EXPECT_EQ(log.series->Count(), 0);
}

// Following through everything a scan, an operator or a script does to the file: each step
// changes the file, then one Follow() must see it.
TEST(DataTxtReader, FollowingSeesRewritesReplacementsAndDeletions) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    const std::string other = dir.At("other");
    DataTxt log = FollowDataTxt(path);
    ASSERT_TRUE(log.series);
    EXPECT_EQ(log.watch, path + ": waiting for the file to appear");
    const struct {
        const char* name;
        std::function<void()> change;
        DataTxt::Change seen;
        int64_t lines;
        double firstValue;  // lane 2 of line 1 (LineValues: 0.125 * line - 17.5, + 1 for "other")
        const char* watch;  // "" : none
        const char* error;  // "" : none
    } steps[] = {
        {"still_missing", [] {}, DataTxt::Change::None, 0, NAN, "waiting for the file", ""},
        {"appears", [&] { WriteWriterLog(path, 10, LineValues); }, DataTxt::Change::Restarted, 10,
         -17.5, "", ""},
        {"grows", [&] { WriteWriterLog(path, 5, LineValues, "ab"); }, DataTxt::Change::Grew, 15,
         -17.5, "", ""},
        // One write: longer than before, so only the first line tells.
        {"rewritten_longer",
         [&] {
             WriteWriterLog(other, 40, [](int64_t k, double* v) {
                 LineValues(k, v);
                 v[1] += 1;
             });
             std::rename(other.c_str(), (path + ".tmp").c_str());
             std::system(("cat '" + path + ".tmp' > '" + path + "'").c_str());
         },
         DataTxt::Change::Restarted, 40, -16.5, "", ""},
        {"moved_over",
         [&] {
             WriteWriterLog(other, 3, LineValues);
             std::rename(other.c_str(), path.c_str());
         },
         DataTxt::Change::Restarted, 3, -17.5, "", ""},
        {"deleted", [&] { std::remove(path.c_str()); }, DataTxt::Change::None, 3, -17.5,
         "was deleted", ""},
        {"malformed_first_line", [&] { WriteFile(path, "oops\r\n"); }, DataTxt::Change::Restarted,
         0, NAN, "", "line 1: column 1 is not a number"},
        {"good_start_over", [&] { WriteWriterLog(path, 20, LineValues); },
         DataTxt::Change::Restarted, 20, -17.5, "", ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(log.Follow(), step.seen);
        EXPECT_EQ(log.lines, step.lines);
        EXPECT_EQ(log.series->Count(), step.lines);
        if (step.lines > 0) {
            EXPECT_EQ(log.series->Value(1, 0), step.firstValue);
        }
        if (*step.watch == '\0')
            EXPECT_EQ(log.watch, "");
        else
            EXPECT_NE(log.watch.find(step.watch), std::string::npos) << log.watch;
        if (*step.error == '\0')
            EXPECT_EQ(log.error, "");
        else
            EXPECT_NE(log.error.find(step.error), std::string::npos) << log.error;
    }
}

// Read in the background, taken block by block: the same log as a read in one go; cancelled,
// the lines taken so far stay.
TEST(DataTxtReader, BackgroundLoadTakesTheSameLinesAndCancels) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    const int64_t kLines = 600'000;  // about 17 blocks
    ASSERT_TRUE(WriteWriterLog(path, kLines, LineValues));
    {
        DataTxt log = OpenDataTxtLog(path);
        ASSERT_TRUE(log.series);
        BackgroundLoad load(log);
        int takes = 0;
        while (!load.Take()) {
            ++takes;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(log.error, "");
        EXPECT_FALSE(log.cancelled);
        ASSERT_EQ(log.lines, kLines);
        EXPECT_EQ(load.Progress(), 1.0);
        EXPECT_EQ(log.series->DetailBegin(), 0);
        double v[kDataTxtColumns];
        for (int64_t k : {int64_t{0}, int64_t{300'001}, kLines - 1}) {
            LineValues(k, v);
            for (int c = 0; c < kDataTxtColumns; ++c) EXPECT_EQ(log.series->Value(c, k), v[c]);
        }
    }
    {
        DataTxt log = OpenDataTxtLog(path);
        BackgroundLoad load(log);
        load.Cancel();
        while (!load.Take()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(log.cancelled);
        EXPECT_EQ(log.error, "");
        EXPECT_LT(log.lines, kLines);
        EXPECT_EQ(log.series->Count(), log.lines);
    }
    {
        // A new log moved over the name once the window opened it: the lines shown are the
        // old file's, and the window is told they may not be what the name now holds.
        DataTxt log = OpenDataTxtLog(path);
        ASSERT_TRUE(WriteWriterLog(dir.At("new"), 5, LineValues));
        ASSERT_EQ(std::rename(dir.At("new").c_str(), path.c_str()), 0);
        BackgroundLoad load(log);
        while (!load.Take()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(log.lines, kLines);
        EXPECT_EQ(log.fault, DataTxt::Fault::Changed);
        EXPECT_NE(log.error.find("replaced while it was read"), std::string::npos) << log.error;
    }
}

// A file changed underneath its reader, each way a new scan or an operator changes it.
TEST(SourceChange, ACutReplacedRemovedOrRewrittenFileIsSaidAGrownOneIsNot) {
    const std::string log = kLine1 + "\r\n" + kLine2 + "\r\n" + kLine1 + "\r\n";
    std::string other = log;
    other[4] = '9';  // the same length, another first line
    const struct {
        const char* name;
        std::string shell;  // run on FILE once the identity is taken
        const char* said;   // "" : no change
    } cases[] = {
        {"unchanged", "true", ""},
        {"appended", "printf '1\\r\\n' >> FILE", ""},
        {"emptied", ": > FILE", "shrank from"},
        {"cut", "truncate -s 20 FILE", "shrank from"},
        {"moved_over", "printf 'x' > FILE.new && mv FILE.new FILE", "replaced"},
        {"removed", "rm FILE", "removed"},
        {"rewritten_in_place", "printf '" + other + "' | dd of=FILE conv=notrunc status=none",
         "first line changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.Write("Data.Txt", log);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const SourceIdentity before = TakeIdentity(fd);
        std::string shell = c.shell;
        for (std::size_t at; (at = shell.find("FILE")) != std::string::npos;)
            shell.replace(at, 4, "'" + path + "'");
        ASSERT_EQ(std::system(shell.c_str()), 0) << shell;
        const std::string said = SourceChange(path, fd, before);
        if (*c.said == '\0')
            EXPECT_EQ(said, "");
        else
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        ::close(fd);
    }
}

struct BadFile {
    const char* name;
    std::string content;  // "" with `missing`: no file at all
    int64_t linesKept;
    std::string message;  // after "<path>: "
    int exitCode;         // of scanview FILE --png OUT
    bool missing = false;
};

void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

// Runs scanview with `args` (paths in them quoted by the caller), standard error to `err`;
// returns its exit code, or -1 when it did not exit normally.
int RunScanview(const std::string& args, const std::string& err, const std::string& env = "") {
    const std::string cmd = env + std::string(SCANVIEW_EXE) + " " + args + " 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The longest line the writer can write: every double at -DBL_MAX, the integer at its minimum.
TEST(DataTxtReader, ReadsTheLongestLineTheWriterWrites) {
    std::vector<unsigned char> record(kRecordBytes);
    const int32_t smallest = INT32_MIN;
    std::memcpy(record.data() + kOffInt, &smallest, sizeof smallest);
    for (const DataTxtColumn& c : kDataTxtColumnTable) {
        if (c.isInt) continue;
        const double v = -DBL_MAX;
        std::memcpy(record.data() + c.offset, &v, sizeof v);
    }
    std::string line(kMaxRecordLineChars + kFormatScratch, '\0');
    line.resize(
        static_cast<std::size_t>(FormatRecordLine(record.data(), line.data()) - line.data()));
    ASSERT_EQ(line.size(), static_cast<std::size_t>(kMaxRecordLineChars));

    TempDir dir;
    const DataTxt log = ReadDataTxt(dir.Write("Data.Txt", line + line));
    EXPECT_EQ(log.error, "");
    ASSERT_EQ(log.lines, 2);
    EXPECT_EQ(log.series->Value(0, 1), static_cast<double>(INT32_MIN));
    for (int column = 1; column < kDataTxtColumns; ++column)
        EXPECT_EQ(log.series->Value(column, 1), -DBL_MAX) << "column " << column + 1;
}

class ViewerErrors : public testing::TestWithParam<BadFile> {};

TEST_P(ViewerErrors, NamedByLineNumberWithTheLinesBeforeKept) {
    const BadFile& c = GetParam();
    TempDir dir;
    const std::string path = c.missing ? dir.At("Data.Txt") : dir.Write("Data.Txt", c.content);
    const DataTxt log = ReadDataTxt(path);
    EXPECT_EQ(log.error, path + ": " + c.message);
    EXPECT_EQ(log.lines, c.linesKept);
    EXPECT_EQ(log.Unusable(), c.linesKept == 0);
    // The kind the program acts on, whatever the wording.
    EXPECT_EQ(log.fault, c.missing           ? DataTxt::Fault::Unreadable
                         : c.content.empty() ? DataTxt::Fault::Empty
                                             : DataTxt::Fault::Line);

    // The program: the message on stderr, the exit code, and a picture of the kept lines.
    const std::string png = dir.At("out.png");
    EXPECT_EQ(RunScanview("'" + path + "' --png '" + png + "'", dir.At("err")), c.exitCode);
    EXPECT_NE(ReadFile(dir.At("err")).find(c.message), std::string::npos)
        << ReadFile(dir.At("err"));
    EXPECT_EQ(std::filesystem::exists(png), c.linesKept > 0);
}

const std::string kGood = kLine1 + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerErrors,
    testing::Values(
        BadFile{"six_columns", kGood + kGood + "1\t\t2\t\t3\t\t4\t\t5\t\t6\r\n" + kGood, 2,
                "line 3: 6 columns instead of 7", 1},
        BadFile{"eight_columns", kGood + "1\t2\t3\t4\t5\t6\t7\t8\n", 1,
                "line 2: more than 7 columns", 1},
        BadFile{"blank_line", kGood + "\r\n" + kGood, 1, "line 2: 0 columns instead of 7", 1},
        BadFile{"bad_number", kGood + "    1\t\t1,500\t\t2\t\t3\t\t4\t\t5\t\t6\r\n", 1,
                "line 2: column 2 is not a number: \"1,500\"", 1},
        BadFile{"trailing_garbage", kGood + kGood + kGood + "1\t\t2\t\t3\t\t4\t\t5\t\t6\t\t7x\n", 3,
                "line 4: column 7 is not a number: \"7x\"", 1},
        BadFile{"over_long_line",
                kGood + "1\t\t2\t\t3\t\t4\t\t5\t\t6\t\t" + std::string(2000, '7') + "\n", 1,
                "line 2: longer than " + std::to_string(kDataTxtMaxLine) + " bytes", 1},
        BadFile{"first_line_bad", "hello\r\n" + kGood, 0,
                "line 1: column 1 is not a number: \"hello\"", 2},
        BadFile{"empty", "", 0, "the file holds no line", 2},
        BadFile{"missing", "", 0, "No such file or directory", 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewerArguments, WrongArgumentsPrintTheUsageAndExit2) {
    TempDir dir;
    const std::string good = dir.Write("Data.Txt", kGood);
    for (const std::string args :
         {"--png x.png", "FILE --size 100x100", "FILE --png a.png --size 0x9",
          "FILE --png a.png --size big", "FILE other", "FILE --bogus"}) {
        SCOPED_TRACE(args);
        std::string a = args;
        if (auto at = a.find("FILE"); at != std::string::npos) a.replace(at, 4, good);
        EXPECT_EQ(RunScanview(a, dir.At("err")), 2);
        EXPECT_EQ(ReadFile(dir.At("err")).rfind("usage: scanview [FILE", 0), 0u);
    }
    // No file and no screen to ask on: the usage, not a hang or a crash.
    EXPECT_EQ(RunScanview("", dir.At("err"), "env -u DISPLAY -u WAYLAND_DISPLAY "), 2);
    EXPECT_EQ(ReadFile(dir.At("err")).rfind("usage: scanview [FILE", 0), 0u);
    // A picture that cannot be written (the path is a folder) is an error too.
    EXPECT_EQ(
        RunScanview("'" + good + "' --png '" + dir.Path() + "' --size 300x200", dir.At("err")), 2);
}

}  // namespace
