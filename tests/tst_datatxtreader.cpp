// scanview's reader and the program's answers: a log with CR LF or LF line ends, the log's
// non-finite texts, and every kind of malformed or missing file, by line number and exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "scan/recordformat.h"
#include "tests/support/testfiles.h"
#include "viewer/datatxtreader.h"

namespace {

const std::string kLine1 = "    0\t\t1.500\t\t-0.125\t\t0.000\t\t2.718\t\t1234.500\t\t-3.750";
const std::string kLine2 = "123456\t\t+INF\t\t-INF\t\t+NAN\t\t-NAN\t\t-0.000\t\t1e3";

TEST(DataTxtReader, ReadsSevenColumnsWithEitherLineEnd) {
    TempDir dir;
    for (const std::string eol : {"\r\n", "\n"}) {
        for (const bool lastEnded : {true, false}) {
            SCOPED_TRACE(testing::Message() << (eol.size() == 2 ? "CR LF" : "LF")
                                            << (lastEnded ? "" : ", last line unended"));
            const std::string path =
                dir.Write("Data.Txt", kLine1 + eol + kLine2 + (lastEnded ? eol : ""));
            const DataTxt log = ReadDataTxt(path);
            EXPECT_EQ(log.error, "");
            ASSERT_EQ(log.lines, 2);
            const ScanSeries& s = *log.series;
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
        if (r.ec == std::errc::result_out_of_range)
            want = (t.find("e-") != std::string::npos || t.find("0.0") != std::string::npos)
                       ? 0.0
                       : HUGE_VAL;
        if (t[0] == '-' && r.ec == std::errc::result_out_of_range) want = -want;
        const double got = log.series->Value(static_cast<int>(i % 7), static_cast<int64_t>(i / 7));
        EXPECT_EQ(std::memcmp(&got, &want, 8), 0) << t << ": " << got << " vs " << want;
    }
}

// Lines across the reader's 1 MiB blocks are whole, and a big log keeps every line in detail.
TEST(DataTxtReader, LinesAcrossBlockEndsAndEveryLineHeldInFull) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 400'000; ++i)
        text += std::to_string(i) + "\t\t" + std::to_string(i % 1000) +
                ".125\t\t1\t\t2\t\t3\t\t4\t\t5\r\n";
    const DataTxt log = ReadDataTxt(dir.Write("big.txt", text));
    EXPECT_EQ(log.error, "");
    ASSERT_EQ(log.lines, 400'000);
    EXPECT_EQ(log.series->DetailBegin(), 0);
    for (int64_t x : {0, 123'457, 399'999}) {
        EXPECT_EQ(log.series->Value(0, x), static_cast<double>(x));
        EXPECT_EQ(log.series->Value(1, x), (x % 1000) + 0.125);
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
