// scanview as a user runs it: the answers to awkward input and environments, --stats against a
// brute-force count of the same file, and exports read back by other tools equal to the log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/smalltmpfs.h"
#include "tests/support/testfiles.h"
#include "tests/support/writerlog.h"

namespace {

// Runs a shell command line; its exit code, or -1 when it did not exit normally.
int Shell(const std::string& cmd) {
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

std::string Scanview() {
    return SCANVIEW_EXE;
}

// Debian's interpreter: python3-h5py and python3-pandas belong to it, whatever python3 PATH finds.
std::string Python() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

const std::string kGood = "    0\t\t1.500\t\t-0.125\t\t0.000\t\t2.718\t\t1234.500\t\t-3.750\r\n";

struct Gap {
    const char* name;
    std::string content;  // of FILE
    std::string args;     // FILE, OUT and DIR stand for the paths
    std::string env;      // before the command
    int exitCode;
    std::string stderrHas;     // "" : standard error must be empty
    bool pictureMade = false;  // OUT exists afterwards
};

void PrintTo(const Gap& g, std::ostream* os) {
    *os << g.name;
}

class ScanviewGaps : public testing::TestWithParam<Gap> {};

TEST_P(ScanviewGaps, ClearAnswer) {
    const Gap& g = GetParam();
    TempDir dir;
    const std::string file = dir.Write("Data.Txt", g.content);
    std::filesystem::create_symlink("/dev/full", dir.At("full.csv"));
    std::filesystem::create_symlink(file, dir.At("link.csv"));
    std::filesystem::create_hard_link(file, dir.At("hard.h5"));
    std::string args = g.args;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"FILE", file},
                                     {"OUT", dir.At("out.png")},
                                     {"DIR", dir.Path()}})
        for (std::size_t at; (at = args.find(key)) != std::string::npos;)
            args.replace(at, key.size(), Quoted(value));
    const std::string err = dir.At("err");
    EXPECT_EQ(Shell(g.env + " " + Scanview() + " " + args + " 2>" + Quoted(err) + " </dev/null"),
              g.exitCode);
    const std::string text = ReadFile(err);
    if (g.stderrHas.empty())
        EXPECT_EQ(text, "");
    else
        EXPECT_NE(text.find(g.stderrHas), std::string::npos) << text;
    // Control bytes from the file never reach the terminal raw.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(std::filesystem::exists(dir.At("out.png")), g.pictureMade);
    EXPECT_EQ(ReadFile(file), g.content) << "the log read was changed";
}

const char kNulLineText[] =
    "    1\t\t2\0"
    "5\t\t3\t\t4\t\t5\t\t6\t\t7\r\n";
const std::string kNulLine(kNulLineText, sizeof kNulLineText - 1);

const std::string kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

INSTANTIATE_TEST_SUITE_P(
    Table, ScanviewGaps,
    testing::Values(
        Gap{"no_display", kGood, "FILE", kNoDisplay, 2, "no display for the window"},
        Gap{"unreachable_display", kGood, "FILE", kNoDisplay + " DISPLAY=:987", 2,
            "no display could be opened (DISPLAY=:987)"},
        Gap{"empty_png_name", kGood, "FILE --png ''", kNoDisplay, 2, "--png needs a file name"},
        Gap{"size_below_the_margins", kGood, "FILE --png OUT --size 80x80", "", 2,
            "--size 80x80: from "},
        Gap{"byte_order_mark", "\xEF\xBB\xBF" + kGood + kGood, "FILE --png OUT", "", 0, "", true},
        Gap{"stray_cr", kGood + "    1\t\t2\r5\t\t3\t\t4\t\t5\t\t6\t\t7\r\n", "FILE --png OUT", "",
            1, "line 2: column 2 is not a number: \"2\\r5\"", true},
        Gap{"nul", kGood + kNulLine, "FILE --png OUT", "", 1,
            "line 2: column 2 is not a number: \"2\\x005\"", true},
        Gap{"png_into_a_missing_folder", kGood, "FILE --png DIR/none/out.png", "", 2,
            "No such file or directory"},
        Gap{"png_onto_a_full_disk", kGood, "FILE --png /dev/full", "", 2,
            "No space left on device"},
        Gap{"png_without_runtime_folder", kGood, "FILE --png OUT", "env -u XDG_RUNTIME_DIR", 0, "",
            true},
        Gap{"unended_last_line", kGood + "    1\t\t2.5", "FILE --png OUT", "", 0,
            "line 2 has no line end yet", true},
        Gap{"export_unknown_extension", kGood, "FILE --export DIR/out.xlsx", "", 2,
            "the name must end in .csv or .h5"},
        Gap{"export_into_a_missing_folder", kGood, "FILE --export DIR/none/out.csv", "", 2,
            "No such file or directory"},
        Gap{"export_onto_a_full_disk", kGood, "FILE --export DIR/full.csv", "", 2,
            "full.csv: No space left on device"},
        // An output that is the input, by any name, is refused before it is opened.
        Gap{"export_through_a_link_to_the_input", kGood + kGood, "FILE --export DIR/link.csv", "",
            2, "link.csv is the file read"},
        Gap{"export_onto_a_hard_link_of_the_input", kGood, "FILE --export DIR/hard.h5", "", 2,
            "hard.h5 is the file read"},
        Gap{"png_onto_the_input", kGood, "FILE --png FILE", "", 2, "is the file read"},
        // What was asked for is the output: one that could not be written is no success.
        Gap{"version_onto_a_full_disk", kGood, "--version >/dev/full", "", 2,
            "standard output: No space left on device"},
        Gap{"help_onto_a_full_disk", kGood, "--help >/dev/full", "", 2,
            "standard output: No space left on device"},
        Gap{"range_backwards", kGood, "FILE --stats --range 5:2", "", 2, "--range 5:2: FROM:TO"},
        // Numbers past 64 bits (or an int) are refused, not saturated or wrapped into range.
        Gap{"range_past_64_bits", kGood, "FILE --stats --range 1:99999999999999999999", "", 2,
            "--range 1:99999999999999999999: FROM:TO"},
        Gap{"size_that_wraps_into_range", kGood, "FILE --png OUT --size 4294968496x800", "", 2,
            "--size 4294968496x800: from "},
        Gap{"range_past_the_end", kGood, "FILE --stats --range 3:9 >/dev/null", "", 2,
            "the file has only 1 lines"},
        Gap{"follow_with_png", kGood, "FILE --follow --png OUT", "", 2, "go alone"}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO with no writer is said so, then read once one comes.
TEST(ScanviewInput, FifoWithoutAWriterIsSaidSo) {
    TempDir dir;
    const std::string fifo = dir.At("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer comes once the waiting is said (20 s at most), so a slow start cannot fail it.
    const std::string err = Quoted(dir.At("err"));
    const std::string script = dir.Write(
        "run.sh", "timeout 20 " + Scanview() + " " + Quoted(fifo) + " --png " +
                      Quoted(dir.At("out.png")) + " 2>" + err +
                      " &\nfor i in $(seq 400); do grep -q 'waiting for one' " + err +
                      " && break; sleep 0.05; done\ncp " + err + " " + Quoted(dir.At("early")) +
                      "\nprintf '" + kGood + "' > " + Quoted(fifo) + "\nwait $!\n");
    EXPECT_EQ(Shell("bash " + Quoted(script)), 0);
    EXPECT_NE(ReadFile(dir.At("early")).find("a FIFO with no writer yet; waiting for one"),
              std::string::npos)
        << ReadFile(dir.At("early"));
    EXPECT_TRUE(std::filesystem::exists(dir.At("out.png")));
}

// A sparse file of a terabyte: a clear message at its first line, no attempt to hold it.
TEST(ScanviewInput, SparseTerabyteEndsWithAMessage) {
    TempDir dir;
    const std::string file = dir.At("huge.txt");
    if (Shell("truncate -s 1T " + Quoted(file) + " 2>/dev/null") != 0)
        GTEST_SKIP() << "this file system holds no sparse 1 TB file";
    EXPECT_EQ(Shell(Scanview() + " " + Quoted(file) + " --png " + Quoted(dir.At("out.png")) +
                    " 2>" + Quoted(dir.At("err"))),
              2);
    EXPECT_NE(ReadFile(dir.At("err")).find("line 1: longer than"), std::string::npos)
        << ReadFile(dir.At("err"));
}

// A log with all the writer's kinds of value: random magnitudes, NaN, both infinities, a
// large offset (the deviation must not drown in it), a spike.
void MixedValues(int64_t k, double* v) {
    static std::mt19937_64 rng(17);
    std::normal_distribution<double> noise(0.0, 1.0);
    v[0] = static_cast<double>(k);
    v[1] = 1e6 + noise(rng);
    v[2] = std::pow(10.0, noise(rng) * 3) * (k % 2 ? -1 : 1);
    v[3] = k % 97 == 0 ? NAN : noise(rng);
    v[4] = k == 777 ? INFINITY : noise(rng);
    v[5] = k == 100 ? -INFINITY : (k == 200 ? INFINITY : noise(rng));
    v[6] = k == 12'345 ? 1e9 : noise(rng) * 1e-3;
}

// The file's values as a plain reader takes them: strtod of each column.
std::vector<std::vector<double>> ReadBack(const std::string& path) {
    std::vector<std::vector<double>> rows;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        std::vector<double> row;
        const char* p = line.c_str();
        for (char* end; row.size() < kDataTxtColumns; p = end) row.push_back(std::strtod(p, &end));
        rows.push_back(row);
    }
    return rows;
}

struct Expected {
    long long count = 0, nan = 0;
    double min = NAN, max = NAN, mean = NAN, rms = NAN, std = NAN, pp = NAN;
};

Expected BruteForce(const std::vector<std::vector<double>>& rows, std::size_t lane, int64_t from,
                    int64_t to) {
    Expected e;
    long double sum = 0, squares = 0;
    std::vector<double> values;
    for (int64_t k = from - 1; k < to; ++k) {
        const double v = rows[static_cast<std::size_t>(k)][lane];
        if (std::isnan(v)) {
            ++e.nan;
            continue;
        }
        values.push_back(v);
        sum += v;
        squares += static_cast<long double>(v) * v;
    }
    e.count = static_cast<long long>(values.size());
    if (values.empty()) return e;
    e.min = *std::min_element(values.begin(), values.end());
    e.max = *std::max_element(values.begin(), values.end());
    e.pp = e.max - e.min;
    e.mean = static_cast<double>(sum / e.count);
    e.rms = static_cast<double>(std::sqrt(squares / e.count));
    long double dev = 0;
    for (double v : values) dev += (v - sum / e.count) * (v - sum / e.count);
    e.std = static_cast<double>(std::sqrt(dev / e.count));
    return e;
}

// One figure: equal where either is not finite, else within a relative 1e-9.
void ExpectFigure(const std::string& got, double want, const std::string& what) {
    if (std::isnan(want)) {
        EXPECT_EQ(got, "NAN") << what;
    } else if (std::isinf(want)) {
        EXPECT_EQ(got, want > 0 ? "+INF" : "-INF") << what;
    } else {
        const double g = std::strtod(got.c_str(), nullptr);
        EXPECT_NEAR(g, want, 1e-9 * std::max(1.0, std::fabs(want))) << what << " = " << got;
    }
}

TEST(ScanviewStats, EqualToBruteForceOverTheWholeFileAndARange) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    const int64_t kLines = 60'000;
    ASSERT_TRUE(WriteWriterLog(path, kLines, MixedValues));
    const auto rows = ReadBack(path);
    ASSERT_EQ(static_cast<int64_t>(rows.size()), kLines);
    const char* kFields[] = {"min", "max", "mean", "rms", "std", "pp"};
    for (const auto& [from, to, range] : {std::tuple<int64_t, int64_t, std::string>{1, kLines, ""},
                                          {150, 12'346, " --range 150:12346"}}) {
        SCOPED_TRACE(range);
        // The JSON flattened by Python's own reader: one line per lane, name first.
        const std::string flat = dir.At("flat");
        ASSERT_EQ(
            Shell(Scanview() + " " + Quoted(path) + " --stats --json" + range + " | " + Python() +
                  " -c 'import json, sys; d = json.load(sys.stdin); "
                  "print(d[\"file\"], d[\"from\"], d[\"to\"]); "
                  "[print(l[\"name\"].replace(\" \", \"_\"), *(l[k] for k in (\"count\", \"nan\", "
                  "\"min\", \"max\", \"mean\", \"rms\", \"std\", \"pp\"))) for l in d[\"lanes\"]]' "
                  "> " +
                  Quoted(flat)),
            0);
        std::istringstream in(ReadFile(flat));
        std::string file;
        int64_t gotFrom = 0, gotTo = 0;
        in >> file >> gotFrom >> gotTo;
        EXPECT_EQ(file, path);
        EXPECT_EQ(gotFrom, from);
        EXPECT_EQ(gotTo, to);
        for (std::size_t lane = 0; lane < kDataTxtColumns; ++lane) {
            std::string name;
            long long count = 0, nan = 0;
            in >> name >> count >> nan;
            EXPECT_EQ(name, "Col_" + std::to_string(lane + 1));
            const Expected e = BruteForce(rows, lane, from, to);
            EXPECT_EQ(count, e.count) << name;
            EXPECT_EQ(nan, e.nan) << name;
            const double want[] = {e.min, e.max, e.mean, e.rms, e.std, e.pp};
            for (int f = 0; f < 6; ++f) {
                std::string got;
                in >> got;
                ExpectFigure(got, want[f], name + " " + kFields[f]);
            }
        }
        ASSERT_FALSE(in.fail());
    }
    // The table: a header and a line per lane.
    const std::string table = dir.At("table");
    ASSERT_EQ(Shell(Scanview() + " " + Quoted(path) + " --stats > " + Quoted(table)), 0);
    const std::string text = ReadFile(table);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + kDataTxtColumns);
    EXPECT_EQ(text.rfind("lane", 0), 0u);
}

// Both formats, whole and in part, read back by the tools users open them with: bit for bit the
// log's values, -0, NaN and infinities included.
TEST(ScanviewExport, ReadBackEqualToTheLog) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    // More than one block of the reader and two of the HDF5 chunks, the last one partly filled.
    const int64_t kLines = 150'000;
    ASSERT_TRUE(WriteWriterLog(path, kLines, MixedValues));
    // A unit where the plot shows the file's own values (one with a comma: the header quotes
    // it); none where it scales them.
    ASSERT_EQ(Shell("mkdir -p " + Quoted(dir.At("config/scanbench"))), 0);
    dir.Write("config/scanbench/plot.ini",
              "[Lane Col 2]\nUnit=mm, rel\n[Lane Col 3]\nUnit=V\nScale=2\n");
    const std::string env = "XDG_CONFIG_HOME=" + Quoted(dir.At("config")) + " ";
    for (const std::string ext : {".csv", ".h5"}) {
        for (const auto& [from, to, range] :
             {std::tuple<int64_t, int64_t, std::string>{1, kLines, ""},
              {70'001, 70'100, " --range 70001:70100"},
              {65'001, 131'200, " --range 65001:131200"}}) {  // across chunks and blocks
            SCOPED_TRACE(ext + range);
            const std::string out = dir.At("out" + ext);
            ASSERT_EQ(
                Shell(env + Scanview() + " " + Quoted(path) + " --export " + Quoted(out) + range),
                0);
            const std::string read =
                ext == ".csv"
                    ? "import pandas; a = pandas.read_csv(o, float_precision=\"round_trip\")"
                      ".to_numpy(dtype=\"float64\"); "
                      "cols = list(pandas.read_csv(o, nrows=0).columns); "
                      "assert cols[1] == \"Col 2 [mm, rel]\", cols; cols[1] = \"Col 2\""
                    : "import h5py; f = h5py.File(o, \"r\"); d = f[\"records\"]; a = d[:]; "
                      "cols = list(d.attrs[\"columns\"]); "
                      "assert list(d.attrs[\"units\"]) == [\"\", \"mm, rel\"] + [\"\"] * 5, "
                      "d.attrs[\"units\"]; "
                      "assert d.chunks and d.compression, (d.chunks, d.compression)";
            const std::string check =
                "import sys, numpy; p, o, lo, hi = sys.argv[1:5]; " + read +
                "; want = numpy.array([[float(x) for x in l.split()] for l in open(p)][int(lo) - "
                "1:int(hi)]); "
                "assert a.dtype == numpy.float64, a.dtype; "
                "assert cols == [\"Col %d\" % i for i in range(1, 8)], cols; "
                "assert a.shape == want.shape, (a.shape, want.shape); "
                "assert ((want == 0) & numpy.signbit(want)).any(), \"no -0 in the log\"; "
                "same = (a.view(\"u8\") == want.view(\"u8\")) | (numpy.isnan(a) & "
                "numpy.isnan(want)); "
                "assert same.all(), \"values differ at %s\" % (numpy.argwhere(~same)[:3],)";
            EXPECT_EQ(Shell(Python() + " -c " + Quoted(check) + " " + Quoted(path) + " " +
                            Quoted(out) + " " + std::to_string(from) + " " + std::to_string(to)),
                      0);
        }
    }
}

// Folder entries, to show that nothing was left behind.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A full disk and a signal part-way: exit 2 with the reason (not a crash at the library's
// shutdown), or death by the signal; either way no file under the name and no temporary.
TEST(ScanviewExport, AFullDiskOrASignalLeavesNothing) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    ASSERT_TRUE(WriteWriterLog(path, 400'000, MixedValues));
    ASSERT_EQ(::mkdir(dir.At("disk").c_str(), 0755), 0);
    // Full while rows are written, and full only when the HDF5 library flushes its caches at
    // the end (a small log on a disk of one page).
    std::string small;
    for (int i = 0; i < 10; ++i) small += kGood;
    for (const auto& [log, size] : {std::pair<std::string, std::string>{path, "256k"},
                                    {dir.Write("small.Txt", small), "4k"}}) {
        SmallTmpfs disk(dir.At("disk"), size);
        if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
        for (const std::string ext : {".csv", ".h5"}) {
            if (size == "4k" && ext == ".csv") continue;  // ten lines of CSV fit
            SCOPED_TRACE(ext + " on " + size);
            const std::string err = dir.At("err");
            EXPECT_EQ(Shell(Scanview() + " " + Quoted(log) + " --export " +
                            Quoted(dir.At("disk/out" + ext)) + " 2>" + Quoted(err)),
                      2);
            EXPECT_NE(ReadFile(err).find("out" + ext + ": No space left on device"),
                      std::string::npos)
                << ReadFile(err);
            EXPECT_EQ(Entries(dir.At("disk")), std::vector<std::string>{});
        }
    }
    // A file-size limit: the write fails as on a full disk.
    for (const auto& [ext, limit] :
         {std::pair<std::string, int>{".csv", 1024}, {".h5", 1024}, {".png", 10}}) {
        SCOPED_TRACE(ext + " under ulimit -f " + std::to_string(limit));
        const std::string err = dir.At("err");
        const std::string mode = ext == ".png" ? " --png " : " --export ";
        EXPECT_EQ(
            Shell("ulimit -f " + std::to_string(limit) + "; " + Scanview() + " " + Quoted(path) +
                  mode + Quoted(dir.At("disk/out" + ext)) + " 2>" + Quoted(err)),
            2);
        EXPECT_NE(ReadFile(err).find("File too large"), std::string::npos) << ReadFile(err);
        EXPECT_EQ(Entries(dir.At("disk")), std::vector<std::string>{});
    }
    for (const auto& [ext, sig] : {std::pair<std::string, int>{".csv", SIGINT},
                                   {".h5", SIGTERM},
                                   {".csv", SIGQUIT},
                                   {".h5", SIGUSR2},
                                   {".csv", SIGALRM}}) {
        SCOPED_TRACE(ext);
        ASSERT_EQ(Shell("rm -rf " + Quoted(dir.At("out")) + " && mkdir " + Quoted(dir.At("out"))),
                  0);
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string out = dir.At("out/run" + ext);
            ::execl(SCANVIEW_EXE, SCANVIEW_EXE, path.c_str(), "--export", out.c_str(), nullptr);
            ::_exit(127);
        }
        // Signalled once the export has begun writing.
        for (int i = 0; i < 400 && Entries(dir.At("out")).empty(); ++i) ::usleep(5'000);
        ::kill(child, sig);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(Entries(dir.At("out")), std::vector<std::string>{});
    }
}

// A new scan empties the log, or a new log is moved over it, while --stats or --export reads
// it: said, exit 2, no figures and no export, never counts mixed from two files.
TEST(ScanviewInput, ALogChangedWhileReadIsSaidNotSummedUp) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    for (const auto& [mode, change] : {std::pair<std::string, std::string>{
                                           "--stats", ": > FILE && printf '" + kGood + "' >> FILE"},
                                       {"--export OUT", "cp SMALL FILE.new && mv FILE.new FILE"}}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(WriteWriterLog(path, 3'000'000, MixedValues));  // longer than the change
        const std::string small = dir.Write("small", kGood);
        std::string args = mode, shell = change;
        for (auto* text : {&args, &shell})
            for (const auto& [key, value] : {std::pair<std::string, std::string>{"SMALL", small},
                                             {"FILE", path},
                                             {"OUT", dir.At("out.csv")}})
                for (std::size_t at; (at = text->find(key)) != std::string::npos;)
                    text->replace(at, key.size(), Quoted(value));
        // Changed as soon as the program has the log open.
        const std::string script =
            Scanview() + " " + Quoted(path) + " " + args + " >" + Quoted(dir.At("stdout")) + " 2>" +
            Quoted(dir.At("err")) +
            " & pid=$!\nuntil ls -l /proc/$pid/fd 2>/dev/null | grep -q Data.Txt; do :; done\n" +
            shell + "\nwait $pid\n";
        EXPECT_EQ(Shell("bash " + Quoted(dir.Write("run.sh", script))), 2);
        const std::string err = ReadFile(dir.At("err"));
        EXPECT_TRUE(err.find("shrank") != std::string::npos ||
                    err.find("replaced") != std::string::npos)
            << err;
        EXPECT_EQ(ReadFile(dir.At("stdout")), "");
        EXPECT_FALSE(std::filesystem::exists(dir.At("out.csv")));
    }
}

// The last record count the window traced ("plot\tview\tFROM\tTO\tCOUNT\tBYTES"), or -1.
int64_t TracedCount(const std::string& trace) {
    std::istringstream in(ReadFile(trace));
    int64_t count = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("plot\tview\t", 0) != 0) continue;
        std::istringstream fields(line.substr(10));
        int64_t from = 0, to = 0, n = -1;
        if (fields >> from >> to >> n) count = n;
    }
    return count;
}

bool CountBecomes(const std::string& trace, int64_t want) {
    for (int i = 0; i < 200; ++i) {
        if (TracedCount(trace) == want) return true;
        ::usleep(50'000);
    }
    return false;
}

// The window following a log another process writes: appended lines come in, a half line
// waits for its end, and a file emptied by a new scan starts over.
TEST(ScanviewFollow, WindowShowsTheLogGrowingAndStartingOver) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    const std::string trace = dir.At("trace");
    ASSERT_TRUE(WriteWriterLog(path, 100, MixedValues));
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("SCANBENCH_TRACE", trace.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(SCANVIEW_EXE, SCANVIEW_EXE, "--follow", path.c_str(), nullptr);
        ::_exit(127);
    }
    auto append = [&](const std::string& text) {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    EXPECT_TRUE(CountBecomes(trace, 100)) << TracedCount(trace);
    ASSERT_TRUE(WriteWriterLog(path, 50, MixedValues, "ab"));
    append("  150\t\t1.5");
    EXPECT_TRUE(CountBecomes(trace, 150)) << TracedCount(trace);
    ::usleep(300'000);
    EXPECT_EQ(TracedCount(trace), 150) << "a half line is shown";
    append("00\t\t2.000\t\t3.000\t\t4.000\t\t5.000\t\t6.000\r\n");
    EXPECT_TRUE(CountBecomes(trace, 151)) << TracedCount(trace);
    ASSERT_TRUE(WriteWriterLog(path, 7, MixedValues));  // a new scan empties it
    EXPECT_TRUE(CountBecomes(trace, 7)) << TracedCount(trace);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// Derived lanes in the followed window: the ones that compile are lanes of the window, which
// follows the log as before; one that does not is named with its column (on standard error as
// in the window) and left out.
TEST(ScanviewFollow, DerivedLanesAreShownAndABadOneIsNamed) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    const std::string trace = dir.At("trace");
    const std::string err = dir.At("err");
    ASSERT_TRUE(WriteWriterLog(path, 100, MixedValues));
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("SCANBENCH_TRACE", trace.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_CONFIG_HOME", dir.At("config").c_str(), 1);
        std::freopen(err.c_str(), "w", stderr);
        ::execl(SCANVIEW_EXE, SCANVIEW_EXE, "--follow", path.c_str(), "--math", "v=ddt(c2)",
                "--math", "w=c2 + zz", "--math", "s[mm]=integ(v)", nullptr);
        ::_exit(127);
    }
    EXPECT_TRUE(CountBecomes(trace, 100)) << TracedCount(trace);
    ASSERT_TRUE(WriteWriterLog(path, 20, MixedValues, "ab"));
    EXPECT_TRUE(CountBecomes(trace, 120)) << TracedCount(trace);
    EXPECT_NE(ReadFile(trace).find("plot\tlanes\tCol 1\tCol 2\tCol 3\tCol 4\tCol 5\tCol 6\tCol "
                                   "7\tv\ts\n"),
              std::string::npos)
        << ReadFile(trace);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    const std::string said = ReadFile(err);
    EXPECT_NE(said.find("derived lane \"w=c2 + zz\": column 8: unknown name \"zz\""),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("\"v="), std::string::npos) << said;
    EXPECT_EQ(said.find("\"s[mm]="), std::string::npos) << said;
}

// The last problem the followed window showed under its plot ("plot\tproblem\tTEXT").
std::string TracedProblem(const std::string& trace) {
    std::istringstream in(ReadFile(trace));
    std::string problem = "(none)";
    for (std::string line; std::getline(in, line);)
        if (line.rfind("plot\tproblem\t", 0) == 0) problem = line.substr(13);
    return problem;
}

bool ProblemHas(const std::string& trace, const std::string& part) {
    for (int i = 0; i < 200; ++i) {
        const std::string p = TracedProblem(trace);
        if (part.empty() ? p.empty() : p.find(part) != std::string::npos) return true;
        ::usleep(50'000);
    }
    return false;
}

// Started before the scan makes its log (the manual's example), the window waits for the file
// and says so in the window; a malformed first line, then a scan starting over, then the file
// deleted: each shown in the window, and following goes on with the new file.
TEST(ScanviewFollow, AFileNotThereYetMalformedOrDeletedIsShownInTheWindow) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    const std::string trace = dir.At("trace");
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("SCANBENCH_TRACE", trace.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string err = dir.At("err");
        std::freopen(err.c_str(), "w", stderr);
        ::execl(SCANVIEW_EXE, SCANVIEW_EXE, "--follow", path.c_str(), nullptr);
        ::_exit(127);
    }
    EXPECT_TRUE(ProblemHas(trace, "waiting for the file to appear")) << TracedProblem(trace);
    WriteFile(path, "garbage\r\n");
    EXPECT_TRUE(ProblemHas(trace, "line 1: ")) << TracedProblem(trace);
    ASSERT_TRUE(WriteWriterLog(path, 30, MixedValues));
    EXPECT_TRUE(CountBecomes(trace, 30)) << TracedCount(trace);
    EXPECT_TRUE(ProblemHas(trace, "")) << TracedProblem(trace);
    std::remove(path.c_str());
    EXPECT_TRUE(ProblemHas(trace, "was deleted")) << TracedProblem(trace);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Standard error says the same.
    EXPECT_NE(ReadFile(dir.At("err")).find("waiting for the file to appear"), std::string::npos);
}

// A file name that is not UTF-8: escaped in messages, and --json still valid JSON.
TEST(ScanviewInput, BytesThatAreNotUtf8AreEscapedAndTheJsonStaysValid) {
    TempDir dir;
    const std::string name = dir.At("Data\xff\xc3(.Txt");
    WriteFile(name, kGood + "    1\t\t\xe9\r\n");
    const std::string err = dir.At("err"), out = dir.At("out");
    EXPECT_EQ(Shell(Scanview() + " " + Quoted(name) + " --stats --json >" + Quoted(out) + " 2>" +
                    Quoted(err)),
              1);
    const std::string said = ReadFile(err);
    EXPECT_NE(said.find("Data\\xFF\\xC3(.Txt"), std::string::npos) << said;
    EXPECT_NE(said.find("\"\\xE9\""), std::string::npos) << said;
    for (const char c : said) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << said;
    EXPECT_EQ(Shell(Python() +
                    " -c 'import json, sys; d = json.load(open(sys.argv[1], "
                    "encoding=\"utf-8\")); assert d[\"file\"].endswith("
                    "\"Data\\ufffd\\ufffd(.Txt\"), d[\"file\"]' " +
                    Quoted(out)),
              0);
}

// The window opens at once and fills in while the file is read: it draws more than once before
// the last line is in, and ends with every line.
TEST(ScanviewWindow, OpensAtOnceAndFillsInAsTheFileIsRead) {
    TempDir dir;
    const std::string path = dir.At("Data.Txt");
    const std::string trace = dir.At("trace");
    const int64_t kLines = 4'000'000;  // about 230 MB: more than a frame's reading
    ASSERT_TRUE(WriteWriterLog(path, kLines, [](int64_t k, double* v) {
        for (int c = 0; c < kDataTxtColumns; ++c) v[c] = static_cast<double>((k + c) % 1000);
    }));
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("SCANBENCH_TRACE", trace.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(SCANVIEW_EXE, SCANVIEW_EXE, path.c_str(), nullptr);
        ::_exit(127);
    }
    EXPECT_TRUE(CountBecomes(trace, kLines)) << TracedCount(trace);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::istringstream in(ReadFile(trace));
    std::vector<int64_t> counts;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string plot, view;
        int64_t from = 0, to = 0, n = -1;
        if (fields >> plot >> view >> from >> to >> n && view == "view") counts.push_back(n);
    }
    ASSERT_GE(counts.size(), 2u) << "drawn only once the file was read";
    EXPECT_LT(counts.front(), kLines);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
}

}  // namespace
