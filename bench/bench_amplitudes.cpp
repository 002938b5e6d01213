// A lane's amplitude spectrum under the Hann window against numpy in the same run: ours with its
// plans and window kept (every frame after the first), ours from a fresh analyzer (a command's
// one spectrum: planning and the window included), numpy.fft.rfft alone, and numpy doing the
// same work as ours (window, rfft, scaled magnitudes). numpy's rows are timed inside the child
// (the mean of 20 calls after 2 warm-up calls), so starting Python is no part of them; they are
// skipped, saying so, without Debian's python3-numpy.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analysis/amplitudes.h"

namespace {

std::vector<double> Noisy(int64_t n) {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = 3 * std::sin(0.01 * static_cast<double>(i)) + noise(rng);
    return v;
}

void BM_SpectrumKept(benchmark::State& state) {
    const std::vector<double> v = Noisy(state.range(0));
    SpectrumAnalyzer analyzer;
    Spectrum s;
    for (auto _ : state) {
        if (analyzer.Compute(v.data(), state.range(0), {WindowFunction::Hann, 0}, s)) {
            state.SkipWithError("refused");
            return;
        }
        benchmark::DoNotOptimize(s.amplitudes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SpectrumKept)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpectrumFresh(benchmark::State& state) {
    const std::vector<double> v = Noisy(state.range(0));
    Spectrum s;
    for (auto _ : state) {
        SpectrumAnalyzer analyzer;
        if (analyzer.Compute(v.data(), state.range(0), {WindowFunction::Hann, 0}, s)) {
            state.SkipWithError("refused");
            return;
        }
        benchmark::DoNotOptimize(s.amplitudes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SpectrumFresh)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seconds per call of `call` over x (n values) in a Python child, or -1: elapsed, and on the
// child's CPU in `cpu`.
double NumpySeconds(int64_t n, const std::string& call, double& cpu) {
    // Debian's interpreter: python3-numpy belongs to it, whatever python3 PATH finds.
    const std::string code =
        "import time, numpy as np\n"
        "n = " +
        std::to_string(n) +
        "\n"
        "x = np.random.default_rng(7).standard_normal(n)\n"
        "w = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n) / n)\n"
        "s = 2 / w.sum()\n"
        "f = lambda: " +
        call +
        "\n"
        "f(); f()\n"
        "t, c = time.perf_counter(), time.thread_time()\n"
        "for _ in range(20): f()\n"
        "print((time.perf_counter() - t) / 20, (time.thread_time() - c) / 20)\n";
    // The program goes in as a file: popen gives one direction only.
    char path[] = "/tmp/bench_amplitudesXXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return -1;
    std::FILE* script = ::fdopen(fd, "w");
    std::fputs(code.c_str(), script);
    std::fclose(script);
    double seconds = -1;
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        std::FILE* child =
            ::popen((std::string(python) + " " + path + " 2>/dev/null").c_str(), "r");
        if (!child) continue;
        const bool read = std::fscanf(child, "%lf %lf", &seconds, &cpu) == 2;
        if (::pclose(child) == 0 && read) break;
        seconds = -1;
    }
    std::remove(path);
    return seconds;
}

// On a busy machine elapsed time counts other processes' turns too; cpu_ms, the child's own CPU
// time per call, compares with our rows' CPU column.
void NumpyRow(benchmark::State& state, const std::string& call) {
    double cpuSum = 0;
    for (auto _ : state) {
        double cpu = 0;
        const double seconds = NumpySeconds(state.range(0), call, cpu);
        if (seconds < 0) {
            state.SkipWithError("python3-numpy is not installed: this row is skipped");
            return;
        }
        state.SetIterationTime(seconds);
        cpuSum += cpu;
    }
    state.counters["cpu_ms"] = 1e3 * cpuSum / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_NumpyRfft(benchmark::State& state) {
    NumpyRow(state, "np.fft.rfft(x)");
}
BENCHMARK(BM_NumpyRfft)
    ->Arg(1 << 20)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_NumpySameWork(benchmark::State& state) {
    NumpyRow(state, "np.abs(np.fft.rfft(x * w)) * s");
}
BENCHMARK(BM_NumpySameWork)
    ->Arg(1 << 20)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
