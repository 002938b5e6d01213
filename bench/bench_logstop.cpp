// What the sync at the stop costs: a 100 MB log written through the record log, then the close
// timed, which syncs the file's data to the disk; against the same 100 MB written through plain
// write() and closed without a sync, the stop as it was before. The log goes to $TMPDIR (or
// /tmp), which must be a disk for the figure to mean anything: on a tmpfs the sync is free.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "scan/recordformat.h"
#include "scan/recordlog.h"
#include "scan/scanrecord.h"

namespace {

constexpr int64_t kLogBytes = 100'000'000;

// Sequence numbers and readings of about seven significant digits: lines of about 70 bytes.
void FillBatch(unsigned char* buffer) {
    FillRecords(buffer + kLeadBytes, kScanRecordLimit, 100000,
                [](int32_t k, int i) { return (k * 37 + i * 101) % 20000 * 0.0731 - 730.0; });
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_StopWithoutSyncBaseline(benchmark::State& state) {
    const BenchFolder folder("bench_logstop");
    if (folder.Path().empty()) return state.SkipWithError("no temporary folder");
    const std::string path = folder.Path() + "/Data.Txt";
    auto buffer = std::make_unique<std::array<unsigned char, kScanBufferBytes>>();
    FillBatch(buffer->data());
    std::vector<char> text(static_cast<std::size_t>(kScanRecordLimit) * kMaxRecordLineChars +
                           kFormatScratch);
    char* end = text.data();
    for (int32_t k = 0; k < kScanRecordLimit; ++k)
        end = FormatRecordLine(RecordAt(buffer->data(), k), end);
    const std::size_t batch = static_cast<std::size_t>(end - text.data());
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return state.SkipWithError("cannot open the log");
        for (int64_t written = 0; written < kLogBytes; written += static_cast<int64_t>(batch)) {
            if (::write(fd, text.data(), batch) != static_cast<ssize_t>(batch))
                return state.SkipWithError("the baseline write failed");
        }
        const auto t0 = std::chrono::steady_clock::now();
        const int closed = ::close(fd);
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - t0));
        if (closed != 0) return state.SkipWithError("close failed");
    }
}

void BM_StopWithSync(benchmark::State& state) {
    const BenchFolder folder("bench_logstop");
    if (folder.Path().empty()) return state.SkipWithError("no temporary folder");
    const std::string path = folder.Path() + "/Data.Txt";
    auto log = std::make_unique<RecordLog>();
    auto buffer = std::make_unique<std::array<unsigned char, kScanBufferBytes>>();
    FillBatch(buffer->data());
    for (auto _ : state) {
        log->OpenScanLog(path);
        while (static_cast<int64_t>(std::filesystem::file_size(path)) < kLogBytes)
            log->LogScanRecords(buffer->data(), kScanRecordLimit);
        const auto t0 = std::chrono::steady_clock::now();
        log->CloseScanLog();
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - t0));
        if (log->Health().Lost()) return state.SkipWithError(log->LossText().c_str());
    }
}

}  // namespace

// The baseline first: its unsynced data is still being written back when the next one starts,
// which can only make the synced stop look slower, never faster.
BENCHMARK(BM_StopWithoutSyncBaseline)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_StopWithSync)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

BENCHMARK_MAIN();
