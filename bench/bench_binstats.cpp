// The cost of a bin's statistics, which every loaded line and every measured span goes through:
// BinStats::Of (compensated mean, scaled deviations) against the plain two-pass summation it
// replaced (a scaled sum, then the squared deviations from that mean), over the same values;
// and a log's seven lanes side by side (BinStats::OfLanes, as a reader cuts a block's bins)
// against the same lanes one after another (BinStats::Of each), the same bits either way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "plot/minmaxpyramid.h"

namespace {

const std::vector<double>& Values() {
    static const std::vector<double> v = [] {
        std::mt19937_64 rng(3);
        std::normal_distribution<double> noise(0.0, 1.0);
        std::vector<double> out(1 << 20);
        for (double& x : out) x = 1e6 + noise(rng);
        return out;
    }();
    return v;
}

void BM_BinStatsOf(benchmark::State& state) {
    const std::vector<double>& v = Values();
    const auto n = static_cast<int64_t>(state.range(0));
    for (auto _ : state) {
        BinStats total;
        for (std::size_t at = 0; at + n <= v.size(); at += static_cast<std::size_t>(n))
            total.Add(BinStats::Of(reinterpret_cast<const unsigned char*>(v.data() + at),
                                   sizeof(double), n));
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_BinStatsOf)->Arg(64)->Arg(4096);

// Baseline: the plain two passes, neither compensated nor scaled (what overflowed and lost
// precision), with the same merge per bin left out.
void BM_PlainTwoPass(benchmark::State& state) {
    const std::vector<double>& v = Values();
    const auto n = static_cast<int64_t>(state.range(0));
    for (auto _ : state) {
        double all = 0;
        for (std::size_t at = 0; at + n <= v.size(); at += static_cast<std::size_t>(n)) {
            const double* p = v.data() + at;
            double sum = 0, lo = INFINITY, hi = -INFINITY;
            for (int64_t i = 0; i < n; ++i) {
                sum += p[i];
                lo = std::min(lo, p[i]);
                hi = std::max(hi, p[i]);
            }
            const double mean = sum / static_cast<double>(n);
            double m2 = 0;
            for (int64_t i = 0; i < n; ++i) m2 += (p[i] - mean) * (p[i] - mean);
            all += m2 + lo + hi;
        }
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_PlainTwoPass)->Arg(64)->Arg(4096);

// Rows of seven lanes, as a parsed log block holds them, in bins of range(0) records.
constexpr int kLanes = 7;

void LanesRun(benchmark::State& state, bool sideBySide) {
    const std::vector<double>& v = Values();
    const auto n = static_cast<int64_t>(state.range(0));
    const std::size_t stride = kLanes * sizeof(double);
    const auto rows = static_cast<int64_t>(v.size() / kLanes);
    BinStats out[kLanes];
    for (auto _ : state) {
        for (int64_t at = 0; at + n <= rows; at += n) {
            const unsigned char* lanes[kLanes];
            for (int l = 0; l < kLanes; ++l)
                lanes[l] = reinterpret_cast<const unsigned char*>(v.data() + at * kLanes + l);
            if (sideBySide)
                BinStats::OfLanes(lanes, kLanes, stride, n, out);
            else
                for (int l = 0; l < kLanes; ++l) out[l] = BinStats::Of(lanes[l], stride, n);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * rows * kLanes);
}

void BM_SevenLanesSideBySide(benchmark::State& state) {
    LanesRun(state, true);
}
BENCHMARK(BM_SevenLanesSideBySide)->Arg(16)->Arg(256);

// Baseline: the same lanes one at a time.
void BM_SevenLanesEachAlone(benchmark::State& state) {
    LanesRun(state, false);
}
BENCHMARK(BM_SevenLanesEachAlone)->Arg(16)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
