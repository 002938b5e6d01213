// scanview --spectrum, --step, --math and --xy as a user runs them: every wrong argument and every
// stretch of a log that has no spectrum or step figures is a clear line and exit code 2; a
// malformed line ends the lines used (exit 1) after the figures of those before it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/testfiles.h"

namespace {

// Runs cmd through the shell and returns its exit code. A run ended by a signal gives -1, which no
// case expects, so a crash fails the check instead of passing as some exit code.
int Shell(const std::string& cmd) {
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds one log line: the record number right-aligned in five characters, then col2 and col3,
// then four more lanes fixed at 0.000, with tab pairs between fields and a CRLF ending. For
// example, Line(2, "1.000") gives "    2\t\t1.000\t\t0.000\t\t0.000…\r\n", seven columns in all,
// which matches the lanes 1 to 7 that the cases accept.
std::string Line(int n, const std::string& col2, const std::string& col3 = "0.000") {
    // Sixteen bytes hold any int under "%5i": at most 11 characters for the most negative value,
    // plus the terminator. Numbers wider than five characters are printed in full, not cut.
    char head[16];
    std::snprintf(head, sizeof head, "%5i", n);
    return std::string(head) + "\t\t" + col2 + "\t\t" + col3 +
           "\t\t0.000\t\t0.000\t\t0.000\t\t0.000\r\n";
}

// Lane 2 steps from 0 to 1 at line 3; lane 3 is flat.
const std::string kStep =
    Line(0, "0.000") + Line(1, "0.000") + Line(2, "1.000") + Line(3, "1.000") + Line(4, "1.000");

// One row of the table. It holds the log written as Data.Txt, the options placed after its path,
// and what the run must show.
struct Case {
    const char* name;
    std::string content;  // of FILE
    std::string args;     // after FILE
    // 0 for a run that succeeds, 2 for a refused argument or unusable stretch of data, 1 when a
    // malformed line ends the lines used.
    int exitCode;
    std::string stderrHas;  // "": standard error is empty
    // A prefix that captured standard output must begin with; empty means standard output must be
    // empty.
    std::string stdoutStarts;
};

// Makes gtest print only the case's name for a failing parameter, instead of a byte dump of the
// struct with its whole log.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ScanviewAnalysis : public testing::TestWithParam<Case> {};

// Each case runs scanview once in its own temporary directory. It compares the exit code, then
// standard error, then the start of standard output.
TEST_P(ScanviewAnalysis, ClearAnswer) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string file = dir.Write("Data.Txt", c.content);
    // Both capture files live in the temporary directory, so cases never see each other's output.
    const std::string out = dir.At("out"), err = dir.At("err");
    // A case that sends standard output elsewhere itself prints nothing here.
    const std::string toOut = c.args.find('>') == std::string::npos ? " >'" + out + "'" : "";
    // No plot settings but the test's own (none).
    EXPECT_EQ(
        Shell("cd '" + dir.At("") + "' && XDG_CONFIG_HOME='" + dir.At("config") + "' " +
              SCANVIEW_EXE + " '" + file + "' " + c.args + toOut + " 2>'" + err + "' </dev/null"),
        c.exitCode);
    // An empty stderrHas demands a fully empty standard error, so even a stray warning fails a
    // case that should succeed.
    const std::string said = ReadFile(err);
    if (c.stderrHas.empty())
        EXPECT_EQ(said, "");
    else
        EXPECT_NE(said.find(c.stderrHas), std::string::npos) << said;
    // When the case redirected standard output itself with '>' in its args, out was not the
    // target. Those cases all expect an empty string here.
    const std::string printed = ReadFile(out);
    if (c.stdoutStarts.empty()) {
        EXPECT_EQ(printed, "");
    } else {
        // Only a prefix is compared, so the figures after it can change without failing the case.
        // substr(0, n) never throws; an output shorter than the prefix simply fails the equality.
        EXPECT_EQ(printed.substr(0, c.stdoutStarts.size()), c.stdoutStarts);
    }
}

// The last argument names each instance after Case::name. Names must therefore be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanviewAnalysis,
    testing::Values(
        Case{"lane_by_number", kStep, "--spectrum 2 --json", 0, "", "{\"lane\": \"Col 2\""},
        Case{"lane_by_name_any_case", kStep, "--step 'col 2' --period 0.5 --json", 0, "",
             "{\"lane\": \"Col 2\""},
        Case{"text_without_json", kStep, "--spectrum 2 --window flat-top --period 1e-3", 0, "",
             "lane Col 2, window flat-top, lines 1 to 5 (5 records), frequency in Hz"},
        Case{"lane_0", kStep, "--spectrum 0", 2, "--spectrum \"0\": a lane is 1 to 7", ""},
        Case{"lane_8", kStep, "--step 8", 2, "--step \"8\": a lane is 1 to 7", ""},
        Case{"lane_unknown", kStep, "--spectrum Position", 2,
             "\"Position\" is no lane: neither a column of", ""},
        Case{"lane_neither_number_nor_name", kStep, "--spectrum 'Col 9'", 2,
             "a lane is 1 to 7, c1 to c7, a column's name", ""},
        Case{"lane_missing", kStep, "--spectrum", 2, "\"--spectrum\" is not expected here", ""},
        Case{"window_unknown", kStep, "--spectrum 2 --window hanning", 2,
             "--window \"hanning\": one of rectangular, hann, hamming, blackman-harris, flat-top",
             ""},
        Case{"window_without_spectrum", kStep, "--step 2 --window hann", 2,
             "--window goes with --spectrum", ""},
        Case{"period_zero", kStep, "--spectrum 2 --period 0", 2,
             "--period 0: seconds per record, from 1e-12 to 1e6", ""},
        // Beyond these the frequencies or times would not be finite numbers.
        Case{"period_below_a_picosecond", kStep, "--spectrum 2 --period 1e-320", 2,
             "--period 1e-320: seconds", ""},
        Case{"period_beyond_eleven_days", kStep, "--step 2 --period 1e308", 2,
             "--period 1e308: seconds", ""},
        Case{"period_negative", kStep, "--step 2 --period -1e-3", 2, "--period -1e-3: seconds", ""},
        Case{"period_with_a_decimal_comma", kStep, "--step 2 --period 0,5", 2,
             "--period 0,5: seconds", ""},
        Case{"period_not_finite", kStep, "--step 2 --period inf", 2, "--period inf: seconds", ""},
        Case{"period_trailing_text", kStep, "--step 2 --period 1ms", 2, "--period 1ms: seconds",
             ""},
        Case{"period_with_stats", kStep, "--stats --period 1", 2,
             "--period goes with --spectrum, --step or --math", ""},
        Case{"spectrum_and_step", kStep, "--spectrum 2 --step 2", 2, "go alone", ""},
        Case{"spectrum_and_png", kStep, "--spectrum 2 --png x.png", 2, "go alone", ""},
        Case{"range_past_the_end", kStep, "--spectrum 2 --range 7:9", 2,
             "the file has only 5 lines", ""},
        Case{"nan", kStep + Line(5, "+NAN"), "--spectrum 2", 2,
             "line 6: Col 2 is NAN; a spectrum needs finite values", ""},
        Case{"infinity", Line(0, "-INF") + kStep, "--step 2", 2,
             "line 1: Col 2 is -INF; step figures need finite values", ""},
        Case{"nan_outside_the_range", kStep + Line(5, "+NAN"), "--spectrum 2 --range 1:5", 0, "",
             "lane Col 2"},
        Case{"step_on_a_flat_lane", kStep, "--step 3", 2,
             "lines 1 to 5 of Col 3: no step: the first and the last values have the same mean",
             ""},
        Case{"step_of_two_lines", kStep, "--step 2 --range 2:3", 2, "at least 3 values, 2 given",
             ""},
        Case{"malformed_line_ends_the_lines", kStep + "    5\t\tx\r\n", "--step 2 --json", 1,
             "line 6", "{\"lane\": \"Col 2\", \"from\": 1, \"to\": 5"},
        // Derived lanes: a LANE by their name, their faults named with the column.
        Case{"derived_lane_as_lane", kStep, "--spectrum e --math 'e[mm]=c2*2' --json", 0, "",
             "{\"lane\": \"e\""},
        Case{"derived_lane_reads_c3_by_number", kStep, "--step c2 --math 'e=c3' --json", 0, "",
             "{\"lane\": \"Col 2\""},
        Case{"math_fault_with_its_column", kStep, "--stats --math 'e=c2-*c3'", 2,
             "derived lane \"e=c2-*c3\": column 6: Unexpected operator \"*\" found", ""},
        Case{"math_without_equals", kStep, "--stats --math e", 2,
             "--math \"e\": no \"=\": a derived lane is NAME=EXPR or NAME[unit]=EXPR", ""},
        Case{"math_lowpass_without_period", kStep, "--stats --math 'f=lowpass(c2, 5)'", 2,
             "column 3: lowpass needs the period", ""},
        Case{"math_lowpass_with_period", kStep,
             "--stats --json --math 'f=lowpass(c2, 5)' --period 0.01", 0, "", "{"},
        Case{"xy_without_png", kStep, "--xy 2:3", 2, "--xy goes with --png", ""},
        Case{"xy_of_one_lane", kStep, "--png x.png --xy 2", 2, "--xy \"2\": X:Y, two lanes", ""},
        Case{"xy_unknown_lane", kStep, "--png x.png --xy 2:speed", 2, "\"speed\" is no lane", ""},
        Case{"equal_without_xy", kStep, "--png x.png --equal", 2, "--equal goes with --xy", ""},
        Case{"xy_of_nan_only", Line(0, "+NAN") + Line(1, "-NAN"), "--png x.png --xy 2:3", 2,
             "no record has Col 2 and Col 3 both finite", ""},
        Case{"math_name_twice", kStep, "--stats --math x=c2 --math 'x=c3'", 2,
             "--math \"x=c3\": the name x is given twice", ""},
        Case{"standard_output_full", kStep, "--spectrum 2 >/dev/full", 2,
             "standard output: No space left on device", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A settings file written for the live plot: its [Math] lane that cannot be compiled here (no
// period) is named and left out, and the commands go on with the others; the same on the
// command line stops the command.
TEST(ScanviewSettingsMath, ABadSectionLaneIsLeftOutACommandLineOneStops) {
    TempDir dir;
    const std::string file = dir.Write("Data.Txt", kStep);
    // The settings sit under the test's own XDG_CONFIG_HOME, so the only [Math] lanes read are the
    // two written below.
    std::filesystem::create_directories(dir.At("config/scanbench"));
    // Period=0 leaves lane v, a lowpass, without a period, while w=2*c2 needs none. So v must be
    // reported and dropped, and w kept.
    dir.Write("config/scanbench/plot.ini", "[Plot]\nPeriod=0\n[Math]\nv=lowpass(c2, 50)\nw=2*c2\n");
    // The redirections end the string. Options appended later still reach scanview, because the
    // shell accepts arguments after redirections.
    const std::string run = "XDG_CONFIG_HOME='" + dir.At("config") + "' " + SCANVIEW_EXE + " '" +
                            file + "' --stats --json 2>'" + dir.At("err") + "' >'" + dir.At("out") +
                            "'";
    // A bad lane from the settings file does not change the exit code: the command still succeeds
    // with the other lanes.
    EXPECT_EQ(Shell(run), 0);
    EXPECT_NE(
        ReadFile(dir.At("err")).find("\"v=lowpass(c2, 50)\": column 3: lowpass needs the period"),
        std::string::npos)
        << ReadFile(dir.At("err"));
    // w must appear among the named lanes of the JSON output, and v must not.
    EXPECT_NE(ReadFile(dir.At("out")).find("\"name\": \"w\""), std::string::npos);
    EXPECT_EQ(ReadFile(dir.At("out")).find("\"name\": \"v\""), std::string::npos);
    // The same kind of lane given with --math stops the command with exit code 2. This run
    // rewrites err, so the check after it reads only this run's message.
    EXPECT_EQ(Shell(run + " --math 'u=lowpass(c3, 5)'"), 2);
    EXPECT_NE(
        ReadFile(dir.At("err")).find("\"u=lowpass(c3, 5)\": column 3: lowpass needs the period"),
        std::string::npos)
        << ReadFile(dir.At("err"));
}

}  // namespace
