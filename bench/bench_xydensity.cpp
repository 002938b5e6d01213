// An XY density frame: 10 million records of two lanes counted on a 1,000 x 700 picture's pixels,
// against a frame of 40 ms. The baseline in the same run: one plain pass over the same pairs that
// only sums them (what reading the records costs), and the bounds' pass that comes first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "analysis/xydensity.h"

namespace {

constexpr int64_t kRecords = 10'000'000;

// Pairs side by side, as a row of two lanes: a noisy Lissajous figure.
const std::vector<double>& Pairs() {
    static const std::vector<double> pairs = [] {
        std::vector<double> v(static_cast<std::size_t>(2 * kRecords));
        uint64_t seed = 88172645463325252ull;
        for (int64_t i = 0; i < kRecords; ++i) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            const double noise = static_cast<double>(seed >> 11) * 0x1p-53 - 0.5;
            const double t = 1e-4 * static_cast<double>(i);
            v[static_cast<std::size_t>(2 * i)] = std::sin(3 * t) + 0.02 * noise;
            v[static_cast<std::size_t>(2 * i + 1)] = std::cos(2 * t) - 0.03 * noise;
        }
        return v;
    }();
    return pairs;
}

void BM_XYDensityFrame(benchmark::State& state) {
    const std::vector<double>& p = Pairs();
    XYDensity d(1000, 700, {-1.1, 1.1, -1.1, 1.1});
    for (auto _ : state) {
        d.Clear();  // a frame after the first: the counts' memory kept
        d.Add(p.data(), p.data() + 1, kRecords, 2);
        benchmark::DoNotOptimize(d.Counts().data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_XYDensityFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XYBounds(benchmark::State& state) {
    const std::vector<double>& p = Pairs();
    for (auto _ : state) {
        XYBounds b;
        b.Add(p.data(), p.data() + 1, kRecords, 2);
        benchmark::DoNotOptimize(b.Range());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_XYBounds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainSumOfPairs(benchmark::State& state) {
    const std::vector<double>& p = Pairs();
    for (auto _ : state) {
        double sum = 0;
        for (int64_t i = 0; i < kRecords; ++i)
            sum += p[static_cast<std::size_t>(2 * i)] + p[static_cast<std::size_t>(2 * i + 1)];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PlainSumOfPairs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
