// The amplitude pane's cost per step of a followed live view at the board's top rate (the last
// 65,536 of a 10 s view's records: copied, transformed, averaged, its peaks found), its first
// spectrum (the plans and the window made, as when the pane opens) and its painting, against
// what any such pane costs at least in the same run: the values' copy out of the series alone.
// The pane takes a followed view's spectrum at most 5 times a second: 200 ms of budget each.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

#include "plot/amplitudepanemodel.h"
#include "plot/paintamplitudes.h"
#include "plot/plotrender.h"
#include "plot/scanseries.h"

namespace {

constexpr int kLanes = 9;
constexpr int64_t kRecords = 400000;  // 20 s at 20,000 a second
constexpr int64_t kStep = 1600;       // records per follow step (80 ms)
constexpr double kSpan = 200000;      // a 10 s view

const ScanSeries& Series() {
    static const ScanSeries series = [] {
        ScanSeries s(kLanes);
        std::vector<double> rows(static_cast<std::size_t>(kRecords * kLanes));
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = std::sin(static_cast<double>(i / kLanes) * 0.0123) + 0.001 * (i % 7);
        s.Append(rows.data(), kRecords);
        return s;
    }();
    return series;
}

PlotView ViewAt(double x1) {
    PlotView v;
    v.names.assign(kLanes, "Col");
    v.x0 = x1 - kSpan;
    v.x1 = x1;
    v.period = 5e-5;
    return v;
}

AmplitudeSources Over(const PlotView& v) {
    AmplitudeSources s;
    s.x0 = v.x0;
    s.x1 = v.x1;
    return s;
}

void BM_CopyOnly(benchmark::State& state) {
    const ScanSeries& s = Series();
    std::vector<double> values(AmplitudePaneModel::kMaxLength);
    int64_t end = kRecords - 10 * kStep;
    for (auto _ : state) {
        end = end + kStep > kRecords ? kRecords - 10 * kStep : end + kStep;
        for (int64_t r = end - AmplitudePaneModel::kMaxLength; r < end; ++r)
            values[static_cast<std::size_t>(r - (end - AmplitudePaneModel::kMaxLength))] =
                s.Value(1, r);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_CopyOnly)->Unit(benchmark::kMillisecond);

void BM_FollowedStep(benchmark::State& state) {
    const ScanSeries& s = Series();
    AmplitudePaneModel m;
    AmplitudePaneSettings settings;
    settings.lane = 1;
    settings.averages = static_cast<int>(state.range(0));
    m.Set(settings);
    double end = kRecords - 10 * kStep;
    for (auto _ : state) {
        end = end + kStep > kRecords ? kRecords - 10 * kStep : end + kStep;
        const PlotView v = ViewAt(end);
        if (!m.Update(s, v, Over(v)) || !m.HasSpectrum()) state.SkipWithError("no spectrum");
    }
}
BENCHMARK(BM_FollowedStep)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_FirstSpectrum(benchmark::State& state) {
    const ScanSeries& s = Series();
    const PlotView v = ViewAt(kRecords);
    for (auto _ : state) {
        AmplitudePaneModel m;
        if (!m.Update(s, v, Over(v))) state.SkipWithError("no spectrum");
    }
}
BENCHMARK(BM_FirstSpectrum)->Unit(benchmark::kMillisecond);

void BM_Paint(benchmark::State& state) {
    AmplitudePaneModel m;
    AmplitudePaneSettings settings;
    settings.decibels = state.range(0) != 0;
    settings.logFrequency = state.range(0) != 0;
    m.Set(settings);
    const PlotView v = ViewAt(kRecords);
    m.Update(Series(), v, Over(v));
    QImage image(700, 220, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        PaintAmplitudes(p, image.rect(), m, LaneColor(0));
    }
}
BENCHMARK(BM_Paint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
