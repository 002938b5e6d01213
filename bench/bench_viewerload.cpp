// Loading a recorded Data.Txt in scanview (read, parse, build the pyramid) against
// numpy.loadtxt on the same file, in the same run. The files are made once, by the log's own
// formatter, in a temporary folder: 1,000,000 lines (about 58 MB) and 10,000,000 lines. The
// numpy row is skipped, saying so, where python3-numpy is missing; it runs on the smaller file
// only. peak_MiB is the viewer's peak resident memory, read from a child process that loads the
// file alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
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

double PeakMiBOfLoad(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        const DataTxt log = ReadDataTxt(path);
        ::_exit(log.error.empty() ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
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
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_MiB"] = PeakMiBOfLoad(path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScanviewLoad)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// numpy.loadtxt in a python3 child; only the loadtxt call is timed (by the child itself).
void BM_NumpyLoadtxt(benchmark::State& state) {
    const std::string& path = LogFile(state.range(0));
    // Debian's interpreter first: python3-numpy belongs to it, whatever python3 PATH finds.
    std::string python;
    for (const char* candidate : {"/usr/bin/python3", "python3"})
        if (std::system((std::string(candidate) + " -c 'import numpy' >/dev/null 2>&1").c_str()) ==
            0) {
            python = candidate;
            break;
        }
    if (python.empty()) {
        state.SkipWithError("python3-numpy is not installed: the numpy row is skipped");
        return;
    }
    const std::string cmd =
        python +
        " -c 'import sys, time, numpy; t = time.perf_counter(); "
        "a = numpy.loadtxt(sys.argv[1]); print(time.perf_counter() - t, a.shape[0])' " +
        path;
    for (auto _ : state) {
        std::FILE* p = ::popen(cmd.c_str(), "r");
        double seconds = -1;
        long long rows = 0;
        if (!p || std::fscanf(p, "%lf %lld", &seconds, &rows) != 2 || rows != state.range(0)) {
            if (p) ::pclose(p);
            state.SkipWithError("numpy.loadtxt failed");
            return;
        }
        ::pclose(p);
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NumpyLoadtxt)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
