// The tick's hand-over of one 2,000-record batch to the live plot (a copy into the feed's
// pending store) against the log call of the same batch into a real file, in the same run;
// and, off the tick, the plot timer's decoding of a batch into the detail ring and the min/max
// pyramid of a scan that keeps growing over the run (coarsening included), and the trigger's
// search over each batch, against the rate records arrive at (20,000 a second at the top rate).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "plot/plotmath.h"
#include "plot/recordfeed.h"
#include "plot/recordlanes.h"
#include "plot/scanseries.h"
#include "plot/trigger.h"
#include "scan/recordlog.h"

namespace {

constexpr int32_t kBatch = kTickPullBytes / kRecordBytes;  // 2000
constexpr int64_t kBatchesPerFile = 64;  // the log file is emptied now and then, untimed

// Sequence numbers and readings of 6 or more significant digits, as the board delivers them.
void FillBatch(unsigned char* buffer) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> reading(-1000.0, 1000.0);
    FillRecords(buffer + kLeadBytes, kBatch, 0, [&](int32_t, int) { return reading(rng); });
}

void BM_LogCall(benchmark::State& state) {
    const BenchFolder folder("bench_handover");
    if (folder.Path().empty()) return state.SkipWithError("no temporary folder");
    const std::string& dir = folder.Path();
    auto log = std::make_unique<RecordLog>();
    auto buffer = std::make_unique<std::array<unsigned char, kScanBufferBytes>>();
    FillBatch(buffer->data());
    log->OpenScanLog(dir + "/Data.Txt");
    int64_t batches = 0;
    for (auto _ : state) {
        log->LogScanRecords(buffer->data(), kBatch);
        if (++batches % kBatchesPerFile == 0) {
            state.PauseTiming();
            log->CloseScanLog();
            log->OpenScanLog(dir + "/Data.Txt");
            state.ResumeTiming();
        }
    }
    log->CloseScanLog();
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_LogCall)->Unit(benchmark::kMicrosecond);

// A full batch in a scan buffer and a plot feed at the start of a scan.
struct FeedRig {
    FeedRig() {
        FillBatch(buffer->data());
        feed.ScanBegins();
    }
    std::unique_ptr<std::array<unsigned char, kScanBufferBytes>> buffer =
        std::make_unique<std::array<unsigned char, kScanBufferBytes>>();
    ScanSeries series{kPlotLanes};
    RecordFeed feed{series};
};

// What the tick pays: the copy into the feed's pending store (timed), and the plot's timer
// decoding it into the ring and the pyramid (untimed here, measured by BM_PlotDrain).
void BM_HandOver(benchmark::State& state) {
    FeedRig rig;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        rig.feed.Records(rig.buffer->data(), kBatch);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        rig.feed.Drain();  // as the plot's timer does between two ticks
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_HandOver)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Off the tick, on the plot's timer: one batch decoded into the detail ring and the pyramid,
// while the scan held keeps growing.
void BM_PlotDrain(benchmark::State& state) {
    FeedRig rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.feed.Records(rig.buffer->data(), kBatch);
        state.ResumeTiming();
        rig.feed.Drain();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["plot_MiB"] = static_cast<double>(rig.series.MemoryBytes()) / (1 << 20);
    state.counters["records"] = static_cast<double>(rig.series.Count());
}
BENCHMARK(BM_PlotDrain)->Unit(benchmark::kMicrosecond);

// The same drain with three derived lanes evaluated over each batch (a difference, a running sum
// and a low pass of a difference, the state carried from batch to batch): against
// BM_PlotDrain, what derived lanes add to the plot's timer.
void BM_PlotDrainDerived(benchmark::State& state) {
    PlotSettings settings;
    settings.period = 5e-05;
    for (const char* d : {"v=ddt(c2)", "s=integ(c3)", "a=lowpass(ddt(c2), 200) * c5"})
        settings.mathLines.emplace_back(1, d);
    std::vector<std::string> names;
    for (const PlotLane& lane : kPlotLaneTable) names.emplace_back(lane.name);
    const PlotMath math = CompilePlotMath(settings, names, kDataTxtColumns);
    if (math.Lanes() != 3) return state.SkipWithError("derived lanes did not compile");
    auto buffer = std::make_unique<std::array<unsigned char, kScanBufferBytes>>();
    FillBatch(buffer->data());
    ScanSeries series{kPlotLanes + math.Lanes()};
    RecordFeed feed{series, math.lanes.get()};
    feed.ScanBegins();
    for (auto _ : state) {
        state.PauseTiming();
        feed.Records(buffer->data(), kBatch);
        state.ResumeTiming();
        feed.Drain();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["plot_MiB"] = static_cast<double>(series.MemoryBytes()) / (1 << 20);
}
BENCHMARK(BM_PlotDrainDerived)->Unit(benchmark::kMicrosecond);

// The trigger's search over each batch the drain decoded, on a noisy ramp from -1 to 1 every 500
// records, in windows of 4,000 records: what the plot's timer adds for the trigger, against the
// board's 20,000 records a second. Arg 0: a level of 0 it crosses (records inside a filling
// window are not searched); arg 1: a level of 10 it never reaches, so every record is searched.
void BM_TriggerSearch(benchmark::State& state) {
    ScanSeries series{kPlotLanes};
    std::vector<double> batch(static_cast<std::size_t>(kBatch) * kPlotLanes);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> noise(-0.01, 0.01);
    int64_t at = 0;
    TriggerSearch search;
    TriggerSettings t;
    t.lane = 1;
    t.level = state.range(0) == 0 ? 0 : 10;
    t.hysteresis = 0.1;
    t.mode = TriggerMode::Normal;
    search.Configure(t);
    int64_t shown = 0, last = -1;
    for (auto _ : state) {
        for (int32_t k = 0; k < kBatch; ++k, ++at)
            for (int lane = 0; lane < kPlotLanes; ++lane)
                batch[static_cast<std::size_t>(k) * kPlotLanes + lane] =
                    static_cast<double>(at % 500) / 250.0 - 1.0 + noise(rng);
        series.Append(batch.data(), kBatch);
        const auto t0 = std::chrono::steady_clock::now();
        search.Search(series, 4000);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (search.Shown() != last) ++shown, last = search.Shown();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["windows_shown"] = static_cast<double>(shown);
    state.counters["arrival_per_s"] = 20000;
}
BENCHMARK(BM_TriggerSearch)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
