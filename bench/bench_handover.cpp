// The tick's hand-over of one 2,000-record batch to the live plot (decode the eight doubles,
// append to the detail ring and the min/max pyramid) against the log call of the same batch
// into a real file, in the same run. The plot holds a scan that keeps growing over the run, so
// the pyramid's coarsening is part of what is measured.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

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
    for (int32_t k = 0; k < kBatch; ++k) {
        unsigned char* r = buffer + kLeadBytes + static_cast<std::size_t>(k) * kRecordBytes;
        const int32_t seq = k;
        std::memcpy(r, &seq, 4);
        for (int i = 0; i < 8; ++i) {
            const double v = reading(rng);
            std::memcpy(r + 4 + 8 * i, &v, 8);
        }
    }
}

std::string TempDir() {
    char pattern[] = "/tmp/bench_handoverXXXXXX";
    return ::mkdtemp(pattern) ? pattern : "/tmp";
}

void BM_LogCall(benchmark::State& state) {
    const std::string dir = TempDir();
    auto log = std::make_unique<RecordLog>();
    FillBatch(log->ScanBuffer.data());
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
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_LogCall)->Unit(benchmark::kMicrosecond);

void BM_HandOver(benchmark::State& state) {
    auto buffer = std::make_unique<std::array<unsigned char, kScanBufferBytes>>();
    FillBatch(buffer->data());
    ScanSeries series(kRecordLanes);
    RecordFeed feed(series);
    feed.ScanBegins();
    for (auto _ : state) feed.Records(buffer->data(), kBatch);
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["plot_MiB"] = static_cast<double>(series.MemoryBytes()) / (1 << 20);
    state.counters["records"] = static_cast<double>(series.Count());
}
BENCHMARK(BM_HandOver)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
