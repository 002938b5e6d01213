// One frame of the live plot: all nine lanes over a 10-second window at the board's top rate
// (200,000 records) into a 1200x800 picture. The min/max envelope (what the plot draws) against
// the baseline of drawing every point as a polyline, in the same run. And the measurements
// table over 10 million records (nine lanes, as the live plot holds them) from the pyramid's
// bins, against a brute-force pass over the same records of one lane, and against a frame's
// budget (40 ms at 25 frames a second). Where the packages are
// installed, the two candidate plotting libraries draw the same records in the same run too:
// QCustomPlot (with its own adaptive sampling) and Qt Charts, each into 1200x800.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <cmath>
#include <random>
#include <vector>

#include "plot/plotoverlay.h"
#include "plot/plotrender.h"
#include "plot/plotwindow.h"
#include "plot/recordlanes.h"
#include "plot/scanseries.h"

#ifdef SCANBENCH_HAVE_QCUSTOMPLOT
#include <qcustomplot.h>
#endif
#ifdef SCANBENCH_HAVE_QTCHARTS
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#endif

namespace {

double PlotWindowFrameMs() {
    return PlotWindow::kFrameMs;
}

constexpr int64_t kRecords = 200'000;  // 10 s at 20,000 records per second
constexpr int kWidth = 1200;
constexpr int kHeight = 800;

// Smooth signals with noise, one spike per lane.
const std::vector<double>& Rows() {
    static const std::vector<double> rows = [] {
        std::vector<double> r(static_cast<std::size_t>(kRecords * kPlotLanes));
        std::mt19937_64 rng(7);
        std::normal_distribution<double> noise(0.0, 0.02);
        for (int64_t x = 0; x < kRecords; ++x)
            for (int lane = 0; lane < kPlotLanes; ++lane)
                r[static_cast<std::size_t>(x * kPlotLanes + lane)] =
                    (lane + 1) * std::sin(x * 1e-4 * (lane + 1)) + noise(rng) +
                    (x == 1000 * (lane + 1) ? 10.0 : 0.0);
        return r;
    }();
    return rows;
}

const ScanSeries& Series() {
    static const ScanSeries* series = [] {
        auto* s = new ScanSeries(kPlotLanes);
        s->Append(Rows().data(), kRecords);
        return s;
    }();
    return *series;
}

PlotView WholeView() {
    PlotView v;
    for (const PlotLane& lane : kPlotLaneTable) v.names.emplace_back(lane.name);
    v.x0 = 0;
    v.x1 = kRecords;
    return v;
}

void BM_Frame_Envelope(benchmark::State& state) {
    const ScanSeries& series = Series();
    const PlotView view = WholeView();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        RenderPlot(p, image.rect(), series, view);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Frame_Envelope)->Unit(benchmark::kMillisecond);

// Baseline: every record a point of a polyline, the same lanes and scales.
void BM_Frame_EveryPointPolyline(benchmark::State& state) {
    const std::vector<double>& rows = Rows();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const PlotView view = WholeView();
    const PlotLayout layout(image.rect(), view, kPlotLanes);
    std::vector<QPointF> points(static_cast<std::size_t>(kRecords));
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        for (int lane = 0; lane < kPlotLanes; ++lane) {
            const QRect r = layout.Lane(lane);
            double lo = INFINITY, hi = -INFINITY;
            for (int64_t x = 0; x < kRecords; ++x) {
                const double v = rows[static_cast<std::size_t>(x * kPlotLanes + lane)];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            for (int64_t x = 0; x < kRecords; ++x) {
                const double v = rows[static_cast<std::size_t>(x * kPlotLanes + lane)];
                points[static_cast<std::size_t>(x)] =
                    QPointF(r.left() + x * r.width() / double(kRecords),
                            r.bottom() - (v - lo) / (hi - lo) * r.height());
            }
            p.setPen(Qt::blue);
            p.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Frame_EveryPointPolyline)->Unit(benchmark::kMillisecond);

constexpr int64_t kLong = 10'000'000;  // records: over 8 minutes at the top rate

// Smooth signals with noise and now and then a NaN, the whole scan well beyond the detail ring.
double LongValue(int64_t x, int lane) {
    if (x % 99'991 == lane) return NAN;
    return (lane + 1) * std::sin(x * 1e-5 * (lane + 1)) + ((x * 2654435761u) % 1000) * 1e-4;
}

const ScanSeries& LongSeries() {
    static const ScanSeries* series = [] {
        auto* s = new ScanSeries(kPlotLanes);
        std::vector<double> batch(static_cast<std::size_t>(100'000 * kPlotLanes));
        for (int64_t at = 0; at < kLong; at += 100'000) {
            for (int64_t x = 0; x < 100'000; ++x)
                for (int lane = 0; lane < kPlotLanes; ++lane)
                    batch[static_cast<std::size_t>(x * kPlotLanes + lane)] =
                        LongValue(at + x, lane);
            s->Append(batch.data(), 100'000);
        }
        return s;
    }();
    return *series;
}

// What the measurements table computes per frame: every lane's figures over an unaligned span
// of 10 million records (a view, or the cursors), most of it far beyond the detail ring.
void BM_Measure_10M_Pyramid(benchmark::State& state) {
    const ScanSeries& s = LongSeries();
    PlotView view;
    for (const PlotLane& lane : kPlotLaneTable) view.names.emplace_back(lane.name);
    for (auto _ : state) {
        const auto lanes = MeasureLanes(s, view, 3, kLong - 5);
        benchmark::DoNotOptimize(lanes.data());
    }
    state.counters["lanes"] = kPlotLanes;
    state.counters["frame_budget_ms"] = PlotWindowFrameMs();
}
BENCHMARK(BM_Measure_10M_Pyramid)->Unit(benchmark::kMillisecond);

// Baseline: the same figures by one pass over the records of one lane (of nine), held plainly.
void BM_Measure_10M_BruteForceOneLane(benchmark::State& state) {
    static const std::vector<double> values = [] {
        std::vector<double> v(static_cast<std::size_t>(kLong));
        for (int64_t x = 0; x < kLong; ++x) v[static_cast<std::size_t>(x)] = LongValue(x, 0);
        return v;
    }();
    for (auto _ : state) {
        BinStats b;
        for (int64_t x = 3; x < kLong - 5; ++x) b.Add(values[static_cast<std::size_t>(x)]);
        const Measures m = Measure(b);
        benchmark::DoNotOptimize(m);
    }
    state.counters["frame_budget_ms"] = PlotWindowFrameMs();
}
BENCHMARK(BM_Measure_10M_BruteForceOneLane)->Unit(benchmark::kMillisecond);

#ifdef SCANBENCH_HAVE_QCUSTOMPLOT
// The library's way: all records handed to the graphs, one stacked axis rectangle per lane,
// adaptive sampling on (its default); one replot into its own buffer per frame.
void BM_Frame_QCustomPlot(benchmark::State& state) {
    const std::vector<double>& rows = Rows();
    QCustomPlot plot;
    plot.resize(kWidth, kHeight);
    plot.plotLayout()->clear();
    for (int lane = 0; lane < kPlotLanes; ++lane) {
        auto* rect = new QCPAxisRect(&plot);
        plot.plotLayout()->addElement(lane, 0, rect);
        QVector<double> keys(kRecords), values(kRecords);
        for (int64_t x = 0; x < kRecords; ++x) {
            keys[x] = static_cast<double>(x);
            values[x] = rows[static_cast<std::size_t>(x * kPlotLanes + lane)];
        }
        QCPGraph* g = plot.addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        g->setData(keys, values, true);
        g->setAdaptiveSampling(true);
        g->rescaleAxes();
    }
    plot.show();
    QApplication::processEvents();
    // As in follow mode, the view moves every frame, so nothing drawn before can be reused.
    double shift = 0;
    for (auto _ : state) {
        shift = shift > 0 ? 0 : 1;
        for (int lane = 0; lane < kPlotLanes; ++lane)
            plot.axisRect(lane)->axis(QCPAxis::atBottom)->setRange(shift, shift + kRecords);
        plot.replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(BM_Frame_QCustomPlot)->Unit(benchmark::kMillisecond);
#endif

#ifdef SCANBENCH_HAVE_QTCHARTS
// Qt Charts: all records in eight line series (one chart, each lane on its own axis band),
// rendered into a 1200x800 picture per frame; the view moves every frame as in follow mode.
void BM_Frame_QtCharts(benchmark::State& state) {
    const std::vector<double>& rows = Rows();
    auto* chart = new QChart;
    chart->legend()->hide();
    auto* xAxis = new QValueAxis;
    auto* yAxis = new QValueAxis;
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    for (int lane = 0; lane < kPlotLanes; ++lane) {
        auto* s = new QLineSeries;
        QList<QPointF> points;
        points.reserve(kRecords);
        for (int64_t x = 0; x < kRecords; ++x)
            points.append(
                QPointF(static_cast<double>(x),
                        rows[static_cast<std::size_t>(x * kPlotLanes + lane)] + 20.0 * lane));
        s->replace(points);
        chart->addSeries(s);
        s->attachAxis(xAxis);
        s->attachAxis(yAxis);
    }
    xAxis->setRange(0, kRecords);
    yAxis->setRange(-10, 20.0 * kPlotLanes + 10);
    QChartView view(chart);
    view.resize(kWidth, kHeight);
    view.show();
    QApplication::processEvents();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    double shift = 0;
    for (auto _ : state) {
        shift = shift > 0 ? 0 : 1;
        xAxis->setRange(shift, shift + kRecords);
        QPainter p(&image);
        view.render(&p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Frame_QtCharts)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
