// The tick's hand-over of one 2,000-record batch to the live plot (a copy into the feed's
// pending store) against the log call of the same batch into a real file, in the same run;
// and, off the tick, the plot timer's decoding of a batch into the detail ring and the min/max
// pyramid of a scan that keeps growing over the run (coarsening included).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/benchsupport.h"
#include "plot/recordfeed.h"
#include "plot/recordlanes.h"
#include "plot/scanseries.h"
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
    FillBatch(log->Buffer());
    log->OpenScanLog(dir + "/Data.Txt");
    int64_t batches = 0;
    for (auto _ : state) {
        log->LogScanRecords(kBatch);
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
    ScanSeries series{kRecordLanes};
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

}  // namespace

BENCHMARK_MAIN();
