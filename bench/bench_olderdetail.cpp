// What the GUI thread pays when records read back from the log arrive: checking 1,048,576 read
// lines against the pyramid and placing them beside the ring, against the floor of copying the
// same bytes once, in the same run. The reading itself runs on the reader's thread and is not
// the GUI thread's; its figure is the log read's (bench_viewerload).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "plot/olderrecords.h"
#include "plot/recordlanes.h"
#include "plot/scanseries.h"

namespace {

constexpr int64_t kRead = int64_t{1} << 20;
constexpr int64_t kScan = 3 * kRead;  // the ring holds the last kRead; the read is older

std::vector<double> Rows(int64_t rows, int lanes) {
    std::vector<double> v(static_cast<std::size_t>(rows * lanes));
    for (int64_t x = 0; x < rows; ++x)
        for (int l = 0; l < lanes; ++l)
            v[static_cast<std::size_t>(x * lanes + l)] = static_cast<double>(x % 9973) * 0.25 + l;
    return v;
}

// A live plot's series after kScan records, and lines [kRead/2, kRead/2 + kRead) read back.
struct Fixture {
    ScanSeries series{kPlotLanes};
    OlderRecords read;
    Fixture() {
        const std::vector<double> rows = Rows(4096, kPlotLanes);
        for (int64_t at = 0; at < kScan; at += 4096) series.Append(rows.data(), 4096);
        read.first = kRead / 2;
        read.rows = kRead;
        read.values.resize(static_cast<std::size_t>(kRead * kDataTxtColumns));
        for (int64_t x = 0; x < kRead; ++x)
            for (int c = 0; c < kDataTxtColumns; ++c)
                read.values[static_cast<std::size_t>(c * kRead + x)] =
                    static_cast<double>((read.first + x) % 4096 % 9973) * 0.25 + c;
        const int64_t w = series.BinWidth() * 64;  // 1,024 spans, as the plot asks
        read.checkWidth = w;
        read.checkFrom = (read.first + w - 1) / w * w;
        read.checkTo = (read.first + kRead) / w * w;
        read.extremes.assign(
            static_cast<std::size_t>((read.checkTo - read.checkFrom) / w * kDataTxtColumns), {});
        for (int64_t x = read.checkFrom; x < read.checkTo; ++x)
            for (int c = 0; c < kDataTxtColumns; ++c)
                read.extremes[static_cast<std::size_t>((x - read.checkFrom) / w * kDataTxtColumns +
                                                       c)]
                    .AddExtremes(
                        read.values[static_cast<std::size_t>(c * kRead + (x - read.first))]);
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_CheckAgainstSeries(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        const std::string why = CheckAgainstSeries(f.read, f.series, 0);
        if (!why.empty()) return state.SkipWithError(why.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kRead);
}
BENCHMARK(BM_CheckAgainstSeries)->Unit(benchmark::kMillisecond);

void BM_PlaceOlder(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        f.series.PlaceOlder(f.read.first, f.read.values.data(), f.read.rows, kDataTxtColumns);
        benchmark::DoNotOptimize(f.series.DetailBegin());
    }
    state.SetItemsProcessed(state.iterations() * kRead);
}
BENCHMARK(BM_PlaceOlder)->Unit(benchmark::kMillisecond);

// The floor: the read's bytes copied once.
void BM_CopyFloor(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<double> to(f.read.values.size());
    for (auto _ : state) {
        std::memcpy(to.data(), f.read.values.data(), to.size() * sizeof(double));
        benchmark::DoNotOptimize(to.data());
    }
    state.SetItemsProcessed(state.iterations() * kRead);
}
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
