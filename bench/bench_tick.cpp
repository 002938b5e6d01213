// One 50 ms tick of an endless scan with a full pull from the simulated board: pull, count and
// log to a real file, reported per tick and as a share of the 50 ms period. The baseline runs
// the same tick but writes every record with its own fprintf call, in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/benchsupport.h"
#include "scan/scancontrol.h"
#include "startup/connection.h"
#include "tests/support/simdevice.h"

namespace {

constexpr int64_t kRecordsPerTick = (kTickPullBytes - kLeadBytes) / kRecordBytes;  // 1,999
constexpr int64_t kNsPerRecord = 50'000;  // 20,000 records per second
constexpr double kTickPeriodSeconds = 0.050;
constexpr int64_t kTicksPerFile = 256;  // the file is emptied now and then, outside the timing

// Endless Scan ticked, nothing else; shows nothing.
class QuietFront final : public ScanFrontEnd {
  public:
    bool EndlessChosen() override { return true; }
    bool StrobeChosen() override { return false; }
    bool PhysMemChosen() override { return false; }
    bool WaitCancelled() override { return true; }
    void Present(const ScanOutcome&) override {}
};

// A connected board on manual time with an endless scan running and its log open.
struct Rig {
    Rig() {
        ctx->logPath = folder.Path() + "/Data.Txt";
        ctx->CounterFrequency = clock.Frequency();
        ctx->FOnline = ConnectDevice(device, clock, front, ctx->options, {0, "SYSTEM.DAT", ""});
        ToggleScan(*ctx);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
    bool Ready() const {
        return !folder.Path().empty() && ctx->FOnline == 1 && ctx->state.Scanning == 1;
    }
    // Exactly one full pull's worth of records becomes due.
    void NextPeriod() { ns += kRecordsPerTick * kNsPerRecord; }

    const BenchFolder folder{"bench_tick"};  // first made, last gone: after the scan's log
    int64_t ns = 0;
    SimDevice device{
        SimDevice::Warm("BaseSampleRate = 20000\nPhysMem = no\n", [this] { return ns; })};
    SteadyClock clock;
    QuietFront front;
    std::unique_ptr<ScanContext> ctx = std::make_unique<ScanContext>(device, clock, front);
};

void Report(benchmark::State& state, double timedSeconds) {
    auto ticks = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRecordsPerTick);
    state.counters["period_share_%"] = 100.0 * timedSeconds / ticks / kTickPeriodSeconds;
}

void BM_TickWithRecordLog(benchmark::State& state) {
    Rig rig;
    if (!rig.Ready()) return state.SkipWithError("the simulated board did not start a scan");
    double timed = 0;
    int64_t ticks = 0;
    for (auto _ : state) {
        rig.NextPeriod();
        auto t0 = std::chrono::steady_clock::now();
        PullTick(*rig.ctx);
        timed += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (++ticks % kTicksPerFile == 0) {
            state.PauseTiming();
            rig.ctx->log.CloseScanLog();
            rig.ctx->log.OpenScanLog(rig.ctx->logPath);
            state.ResumeTiming();
        }
    }
    if (rig.ctx->state.FRecordsScanned != ticks * kRecordsPerTick)
        return state.SkipWithError("a tick did not pull a full buffer");
    if (rig.ctx->log.Health().Lost()) return state.SkipWithError("the log lost records");
    Report(state, timed);
}

// The same tick with the log written the plain way: one fprintf per record.
void BM_TickWithFprintfBaseline(benchmark::State& state) {
    Rig rig;
    if (!rig.Ready()) return state.SkipWithError("the simulated board did not start a scan");
    rig.ctx->log.CloseScanLog();
    std::string path = rig.folder.Path() + "/Baseline.Txt";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return state.SkipWithError("cannot open the baseline file");
    ScanContext& ctx = *rig.ctx;
    const unsigned char* buffer = ctx.buffer.data();
    double timed = 0;
    int64_t ticks = 0;
    for (auto _ : state) {
        rig.NextPeriod();
        auto t0 = std::chrono::steady_clock::now();
        int32_t n = ctx.device.rdScannerBuffer(ctx.buffer.data(), kTickPullBytes);
        if (n > 0) {
            ctx.state.FRecordsScanned += n / ctx.state.RecordSize;
            for (int32_t k = 0; k < n / kRecordBytes; ++k) {
                const unsigned char* r = RecordAt(buffer, k);
                std::fprintf(out, "%5i\t\t%.3f\t\t%.3f\t\t%.3f\t\t%.3f\t\t%.3f\t\t%.3f\r\n",
                             ReadInt32(r + kOffInt), ReadDouble(r + kOffCol2),
                             ReadDouble(r + kOffCol3), ReadDouble(r + kOffCol4A3),
                             ReadDouble(r + kOffCol5), ReadDouble(r + kOffCol6),
                             ReadDouble(r + kOffCol7));
            }
        }
        timed += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (++ticks % kTicksPerFile == 0) {
            state.PauseTiming();
            out = std::freopen(path.c_str(), "wb", out);
            state.ResumeTiming();
            if (!out) return state.SkipWithError("cannot reopen the baseline file");
        }
    }
    bool complete = ctx.state.FRecordsScanned == ticks * kRecordsPerTick;
    bool written = std::fclose(out) == 0;
    if (!complete) return state.SkipWithError("a tick did not pull a full buffer");
    if (!written) return state.SkipWithError("the baseline file was not written");
    Report(state, timed);
}

}  // namespace

BENCHMARK(BM_TickWithFprintfBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TickWithRecordLog)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
