// Loading a recorded Data.Txt in scanview (read on all cores, parse, build the pyramid, read the
// last lines back into the detail window) against its baselines in the same run: `wc -l` (the
// floor: reading the cached file and counting lines), numpy.loadtxt and pandas.read_csv (C
// engine). The files are made once, by the log's own formatter, in a temporary folder:
// 1,000,000 lines (about 58 MB), 10,000,000 lines, and 72,000,000 lines (4.2 GB, an hour at the
// board's top rate: scanview and `wc -l` only, the Python readers need more memory than a
// laptop has there). A Python row is skipped, saying so, where its package is missing (Debian's
// python3-numpy, python3-pandas). peak_MiB is the peak resident memory of the process (by
// /usr/bin/time): for scanview the program drawing the whole file into a picture, for the
// Python rows the interpreter's whole process.
//
// The whole-process rows (BM_Scanview) run the program as a user does: --png, --stats, and
// --export to CSV and to HDF5 (each output written beside its name, synced and renamed), timed
// from start to exit, with its peak memory. With SCANVIEW_BEFORE=<another scanview> the same
// rows run that program too (BM_ScanviewBefore), so that a change is shown against the build
// before it in one run; without it those rows are skipped, saying so. The 72-million-line rows
// need about 9 GB of free space in $TMPDIR (the log and an export).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "scan/recordformat.h"
#include "scan/scanrecord.h"
#include "viewer/datatxtreader.h"

namespace {

struct Files {
    BenchFolder folder{"bench_viewerload"};
    std::map<int64_t, std::string> byLines;
};

Files& TheFiles() {
    static Files files;
    return files;
}

const std::string& LogFile(int64_t lines) {
    Files& f = TheFiles();
    auto it = f.byLines.find(lines);
    if (it != f.byLines.end()) return it->second;
    static const std::string kNone;  // no folder or no file: the load fails and says so
    if (f.folder.Path().empty()) return kNone;
    const std::string path = f.folder.Path() + "/Data" + std::to_string(lines) + ".Txt";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return kNone;
    std::mt19937_64 rng(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::array<unsigned char, kRecordBytes> record{};
    std::vector<char> text(kMaxRecordLineChars + kFormatScratch);
    for (int64_t k = 0; k < lines; ++k) {
        FillRecords(record.data(), 1, static_cast<int32_t>(k), [&](int32_t, int i) {
            return 100.0 * std::sin(k * 1e-4 * (i + 1)) + noise(rng);
        });
        char* end = FormatRecordLine(record.data(), text.data());
        std::fwrite(text.data(), 1, static_cast<std::size_t>(end - text.data()), out);
    }
    std::fclose(out);
    return f.byLines.emplace(lines, path).first->second;
}

std::string ReadText(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

struct ChildRun {
    bool ok = false;
    std::string out;  // its standard output
    double seconds = 0;
    double peakMiB = 0;
};

// Runs a command (argv, no shell) and times it from fork to exit. Its peak memory comes from
// /usr/bin/time, which starts it from a small process: a child forked from this one would count
// this process's own pages as its peak.
ChildRun RunChild(const std::vector<std::string>& command) {
    ChildRun r;
    static const std::string kPeakFile = TheFiles().folder.Path() + "/peak";
    std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", kPeakFile};
    args.insert(args.end(), command.begin(), command.end());
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        r.out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakMiB = std::atof(ReadText(kPeakFile).c_str()) / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// The program's own peak: scanview drawing the whole file into a picture it throws away.
double PeakMiBOfLoad(const std::string& path) {
    const ChildRun r = RunChild({SCANVIEW_EXE, path, "--png", "/dev/null"});
    return r.ok ? r.peakMiB : -1;
}

// Debian's interpreter first: its packages (python3-numpy, python3-pandas) belong to it,
// whatever python3 PATH finds. Empty when no interpreter has `module`.
std::string PythonWith(const char* module) {
    for (const char* candidate : {"/usr/bin/python3", "python3"})
        if (RunChild({"/usr/bin/env", candidate, "-c", std::string("import ") + module}).ok)
            return candidate;
    return {};
}

void Rates(benchmark::State& state, const std::string& path, double peakMiB) {
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    state.counters["MB"] = bytes / 1e6;
    state.counters["peak_MiB"] = peakMiB;
    state.counters["GB/s"] = benchmark::Counter(
        bytes * static_cast<double>(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ScanviewLoad(benchmark::State& state) {
    const std::string& path = LogFile(state.range(0));
    for (auto _ : state) {
        DataTxt log = ReadDataTxt(path);
        if (!log.error.empty() || log.lines != state.range(0)) {
            state.SkipWithError(("load failed: " + log.error).c_str());
            return;
        }
        benchmark::DoNotOptimize(log.series->Count());
        // Loaded is ready to draw; freeing it is no part of loading (nor is it in numpy's row).
        state.PauseTiming();
        log.series.reset();
        state.ResumeTiming();
    }
    Rates(state, path, PeakMiBOfLoad(path));
}
BENCHMARK(BM_ScanviewLoad)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Arg(72'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: `wc -l` reads the cached file and counts its lines, on one core.
void BM_WcLines(benchmark::State& state) {
    const std::string& path = LogFile(state.range(0));
    double peak = 0;
    for (auto _ : state) {
        const ChildRun r = RunChild({"/usr/bin/wc", "-l", path});
        if (!r.ok || std::atoll(r.out.c_str()) != state.range(0)) {
            state.SkipWithError("wc -l failed");
            return;
        }
        state.SetIterationTime(r.seconds);
        peak = r.peakMiB;
    }
    Rates(state, path, peak);
}
BENCHMARK(BM_WcLines)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Arg(72'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A Python reader in a child; only its reading call is timed (by the child itself).
void PythonRow(benchmark::State& state, const char* module, const std::string& call) {
    const std::string& path = LogFile(state.range(0));
    const std::string python = PythonWith(module);
    if (python.empty()) {
        state.SkipWithError(
            (std::string("python3-") + module + " is not installed: this row is skipped").c_str());
        return;
    }
    const std::string code = "import sys, time, " + std::string(module) +
                             "; t = time.perf_counter(); a = " + call +
                             "; print(time.perf_counter() - t, a.shape[0])";
    double peak = 0;
    for (auto _ : state) {
        const ChildRun r = RunChild({"/usr/bin/env", python, "-c", code, path});
        double seconds = -1;
        long long rows = 0;
        if (!r.ok || std::sscanf(r.out.c_str(), "%lf %lld", &seconds, &rows) != 2 ||
            rows != state.range(0)) {
            state.SkipWithError((std::string(module) + " failed").c_str());
            return;
        }
        state.SetIterationTime(seconds);
        peak = r.peakMiB;
    }
    Rates(state, path, peak);
}

void BM_NumpyLoadtxt(benchmark::State& state) {
    PythonRow(state, "numpy", "numpy.loadtxt(sys.argv[1])");
}
BENCHMARK(BM_NumpyLoadtxt)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The C engine splits on runs of blanks (the log's double tabs).
void BM_PandasReadCsv(benchmark::State& state) {
    PythonRow(state, "pandas",
              "pandas.read_csv(sys.argv[1], header=None, delim_whitespace=True, engine=\"c\")");
}
BENCHMARK(BM_PandasReadCsv)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// What a whole-process row asks the program to do.
enum Work : int64_t { kPng, kStats, kCsv, kH5 };

std::vector<std::string> Command(const char* exe, const std::string& log, Work work,
                                 const std::string& out) {
    switch (work) {
        case kPng:
            return {exe, log, "--png", out + ".png"};
        case kStats:
            return {exe, log, "--stats"};
        case kCsv:
            return {exe, log, "--export", out + ".csv"};
        case kH5:
            return {exe, log, "--export", out + ".h5"};
    }
    return {};
}

void WholeProcess(benchmark::State& state, const char* exe) {
    if (!exe || !*exe) {
        state.SkipWithError("SCANVIEW_BEFORE names no program: no row of the build before");
        return;
    }
    const std::string& path = LogFile(state.range(0));
    const std::string out = TheFiles().folder.Path() + "/out";
    const auto work = static_cast<Work>(state.range(1));
    const char* kNames[] = {"--png", "--stats", "--export csv", "--export h5"};
    state.SetLabel(kNames[work]);
    double peak = 0;
    for (auto _ : state) {
        const ChildRun r = RunChild(Command(exe, path, work, out));
        if (!r.ok) {
            state.SkipWithError((std::string(exe) + " failed").c_str());
            return;
        }
        state.SetIterationTime(r.seconds);
        peak = r.peakMiB;
        for (const char* ext : {".png", ".csv", ".h5"}) std::remove((out + ext).c_str());
    }
    Rates(state, path, peak);
}

void BM_Scanview(benchmark::State& state) {
    WholeProcess(state, SCANVIEW_EXE);
}
void BM_ScanviewBefore(benchmark::State& state) {
    WholeProcess(state, std::getenv("SCANVIEW_BEFORE"));
}

// The rows of the figures: a minute's and ten minutes' log three times; an hour's once (an
// export of the build before takes minutes).
void ShortLogRows(benchmark::internal::Benchmark* b) {
    b->ArgNames({"lines", "work"});
    for (const int64_t lines : {1'000'000, 10'000'000})
        for (const Work work : {kPng, kStats, kCsv, kH5}) b->Args({lines, work});
    b->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}
void HourLogRows(benchmark::internal::Benchmark* b) {
    b->ArgNames({"lines", "work"});
    for (const Work work : {kPng, kStats, kCsv, kH5}) b->Args({72'000'000, work});
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Scanview)->Apply(ShortLogRows);
BENCHMARK(BM_ScanviewBefore)->Apply(ShortLogRows);
BENCHMARK(BM_Scanview)->Apply(HourLogRows);
BENCHMARK(BM_ScanviewBefore)->Apply(HourLogRows);

}  // namespace

BENCHMARK_MAIN();
