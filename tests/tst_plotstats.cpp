// Measurements from the pyramid's bins: count, NaN count, extremes, mean, RMS and standard
// deviation over spans inside and far beyond the detail ring, against brute force over random
// data with NaN and infinities; how pixel columns split the records; the store's memory bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "plot/minmaxpyramid.h"
#include "plot/scanseries.h"
#include "viewer/lanestats.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Random walks around a large offset, now and then NaN, and rarely an infinity where asked.
std::vector<double> Signal(int64_t records, int lanes, unsigned seed, bool infinities) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> step(0.0, 1.0);
    std::uniform_int_distribution<int> odd(0, 4999);
    std::vector<double> rows(static_cast<std::size_t>(records * lanes));
    for (int lane = 0; lane < lanes; ++lane) {
        double v = 1e4 * (lane + 1);
        for (int64_t x = 0; x < records; ++x) {
            v += step(rng);
            const int o = odd(rng);
            double out = v;
            if (o < 3) out = kNaN;
            if (infinities && o == 3) out = kInf;
            if (infinities && o == 4) out = -kInf;
            rows[static_cast<std::size_t>(x * lanes + lane)] = out;
        }
    }
    return rows;
}

Measures Brute(const std::vector<double>& rows, int lanes, int lane, int64_t a, int64_t b) {
    BinStats s;  // counts only: the figures below are computed directly
    std::vector<double> v;
    for (int64_t x = a; x < b; ++x) {
        const double d = rows[static_cast<std::size_t>(x * lanes + lane)];
        s.Add(d);
        if (std::isfinite(d)) v.push_back(d);
    }
    Measures m;
    m.count = s.Count();
    m.nan = s.nan;
    if (m.count == 0) return m;
    m.min = s.Range().min;
    m.max = s.Range().max;
    m.pp = m.max - m.min;
    if (s.posInf || s.negInf) {
        m.mean = s.posInf && s.negInf ? kNaN : (s.posInf ? kInf : -kInf);
        m.rms = kInf;
        m.std = kNaN;
        return m;
    }
    long double sum = 0, sq = 0;
    for (double d : v) sum += d, sq += static_cast<long double>(d) * d;
    const long double mean = sum / v.size();
    long double dev = 0;
    for (double d : v) dev += (d - mean) * (d - mean);
    m.mean = static_cast<double>(mean);
    m.rms = static_cast<double>(std::sqrt(sq / v.size()));
    m.std = static_cast<double>(std::sqrt(dev / v.size()));
    return m;
}

void ExpectSame(double got, double want, double tolerance, const char* what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << ": " << got;
    } else if (std::isinf(want)) {
        EXPECT_EQ(got, want) << what;
    } else {
        EXPECT_NEAR(got, want, tolerance * std::max(1.0, std::abs(want))) << what;
    }
}

struct SpanCase {
    const char* name;
    int64_t from, to;  // records; from < 0 and to <= 0 count from the end
};

// 300,000 records over a ring of 16,384 and bins of 8: most of the scan lies only in the
// pyramid, coarsened several times.
class MeasureTest : public testing::TestWithParam<SpanCase> {
  protected:
    static constexpr int kLanes = 3;
    static constexpr int64_t kRecords = 300'000;
    static const std::vector<double>& Rows() {
        static const std::vector<double> rows = [] {
            std::vector<double> r = Signal(kRecords, kLanes, 5, false);
            const std::vector<double> inf = Signal(kRecords, 1, 6, true);
            for (int64_t x = 0; x < kRecords; ++x)  // lane 2 carries infinities
                r[static_cast<std::size_t>(x * kLanes + 2)] = inf[static_cast<std::size_t>(x)];
            return r;
        }();
        return rows;
    }
    static const ScanSeries& Series() {
        static const ScanSeries* s = [] {
            auto* series = new ScanSeries(kLanes, {16384, 8, 1024});
            for (int64_t at = 0; at < kRecords; at += 1000)
                series->Append(&Rows()[static_cast<std::size_t>(at * kLanes)], 1000);
            return series;
        }();
        return *s;
    }
};

TEST_P(MeasureTest, EveryFigureMatchesBruteForceOverTheRecordsCovered) {
    const SpanCase& c = GetParam();
    const ScanSeries& s = Series();
    const int64_t a = c.from < 0 ? kRecords + c.from : c.from;
    const int64_t b = c.to <= 0 ? kRecords + c.to : c.to;
    const auto [from, to] = s.Covered(a, b);
    EXPECT_LE(from, a);
    EXPECT_GE(to, b);
    if (a >= s.ExactFrom()) {
        EXPECT_EQ(from, a);  // held in detail: exactly the span asked for
        EXPECT_EQ(to, b);
    } else {
        EXPECT_LT(a - from, 8 << 10);  // beyond it, whole bins of the finest level
    }
    for (int lane = 0; lane < kLanes; ++lane) {
        SCOPED_TRACE(testing::Message() << "lane " << lane << " [" << from << ", " << to << ")");
        const Measures got = Measure(s.Stats(lane, a, b));
        const Measures want = Brute(Rows(), kLanes, lane, from, to);
        EXPECT_EQ(got.count, want.count);
        EXPECT_EQ(got.nan, want.nan);
        ExpectSame(got.min, want.min, 0, "min");
        ExpectSame(got.max, want.max, 0, "max");
        ExpectSame(got.pp, want.pp, 0, "pp");
        ExpectSame(got.mean, want.mean, 1e-12, "mean");
        ExpectSame(got.rms, want.rms, 1e-12, "rms");
        ExpectSame(got.std, want.std, 1e-9, "std");
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, MeasureTest,
                         testing::Values(SpanCase{"one_record_in_detail", -5, -4},
                                         SpanCase{"inside_the_ring_unaligned", -16000, -3},
                                         SpanCase{"the_last_records", -777, 0},
                                         SpanCase{"whole_scan", 0, 0},
                                         SpanCase{"far_beyond_the_ring", 1001, 123457},
                                         SpanCase{"across_the_ring_start", 200'003, -5},
                                         SpanCase{"one_record_beyond", 17, 18},
                                         SpanCase{"empty", 500, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

// Small variations on a large offset, and values near the largest double.
TEST(Measure, KeepsPrecisionOnLargeOffsetsAndStaysFiniteNearTheLargestDouble) {
    ScanSeries s(1, {1024, 4, 64});
    std::vector<double> v;
    for (int i = 0; i < 100'000; ++i) v.push_back(1e6 + (i % 2 ? 0.001 : -0.001));
    s.Append(v.data(), static_cast<int64_t>(v.size()));
    const Measures m = Measure(s.Stats(0, 0, s.Count()));
    EXPECT_NEAR(m.mean, 1e6, 1e-9);
    EXPECT_NEAR(m.std, 0.001, 1e-9);

    ScanSeries big(1, {16, 4, 64});
    const double max = std::numeric_limits<double>::max();
    std::vector<double> w{max, max, max, max, max, max, max, max, -max, -max};
    big.Append(w.data(), static_cast<int64_t>(w.size()));
    const Measures b = Measure(big.Stats(0, 0, 8));
    EXPECT_EQ(b.mean, max);
    EXPECT_EQ(b.std, 0);
    EXPECT_EQ(b.rms, max);
    EXPECT_TRUE(std::isfinite(Measure(big.Stats(0, 0, 10)).mean));
}

// Figures at the edges of the doubles, the same from the window's store (bins merged level by
// level) and from scanview's --stats (blocks merged one after another), against exact values.
struct EdgeCase {
    const char* name;
    std::vector<double> values;
    long double mean, std;  // exact
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

// 1e9 + k/1024: exactly representable, with exact moments from integer sums.
EdgeCase NearABillion() {
    EdgeCase c{"half_a_unit_on_a_billion", {}, 0, 0};
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int64_t> k(-512, 512);
    int64_t sum = 0;
    __int128 squares = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        const int64_t x = k(rng);
        sum += x;
        squares += x * x;
        c.values.push_back(1e9 + static_cast<double>(x) / 1024);
    }
    const auto n = static_cast<__int128>(c.values.size());
    c.mean = 1e9L + static_cast<long double>(sum) / (1024.0L * static_cast<long double>(n));
    const __int128 spread = n * squares - static_cast<__int128>(sum) * sum;
    c.std = std::sqrt(static_cast<long double>(spread)) / (1024.0L * static_cast<long double>(n));
    return c;
}

class EdgeFigures : public testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeFigures, ExactForAnyFiniteValuesAndEqualInTheWindowAndInStats) {
    const EdgeCase& c = GetParam();
    const auto n = static_cast<int64_t>(c.values.size());
    ScanSeries window(1, {1024, 4, 64});  // most records only in merged bins
    window.Append(c.values.data(), n);
    LaneStats stats(1);
    stats.Add(c.values.data(), n);
    const Measures both[] = {Measure(window.Stats(0, 0, n)), stats.Figures(0)};
    for (const Measures& m : both) {
        EXPECT_EQ(m.count, n);
        EXPECT_NEAR(m.mean, static_cast<double>(c.mean),
                    std::abs(static_cast<double>(c.mean)) * 2e-16);
        EXPECT_NEAR(m.std, static_cast<double>(c.std), static_cast<double>(c.std) * 1e-14);
        const long double rms = std::hypot(c.mean, c.std);
        EXPECT_NEAR(m.rms, static_cast<double>(rms), static_cast<double>(rms) * 1e-14);
    }
    EXPECT_EQ(both[0].min, both[1].min);
    EXPECT_EQ(both[0].max, both[1].max);
}

const double kMax = std::numeric_limits<double>::max();

INSTANTIATE_TEST_SUITE_P(
    Edges, EdgeFigures,
    testing::Values(
        // The sums of squares overflow, and the sum of the values cancels but for the 1.
        EdgeCase{"opposites_near_the_largest",
                 {1.5e308, -1.5e308, 1},
                 1.0L / 3,
                 std::sqrt((std::pow(1.5e308L - 1.0L / 3, 2) + std::pow(1.5e308L + 1.0L / 3, 2) +
                            std::pow(2.0L / 3, 2)) /
                           3)},
        EdgeCase{"all_the_largest", {kMax, kMax, kMax, kMax}, kMax, 0},
        // The deviations' squares vanish below the smallest double unless scaled.
        EdgeCase{"subnormal_spread", {1e-310, 3e-310, 1e-310, 3e-310}, 2e-310L, 1e-310L},
        NearABillion()),
    [](const auto& info) { return std::string(info.param.name); });

// Every record falls in exactly one pixel column, the first and the last included, for views
// inside the ring, beyond it and across its start.
TEST(ScanSeries, ColumnBoundariesPartitionTheViewsRecords) {
    ScanSeries s(1, {4096, 16, 256});
    std::vector<double> v(100'000, 1.0);
    s.Append(v.data(), static_cast<int64_t>(v.size()));
    struct View {
        double x0, x1;
        int columns;
    };
    for (const View view :
         {View{0, 100'000, 1200}, View{99'000, 100'000, 1000}, View{94'000.3, 99'999.7, 777},
          View{12'345.5, 13'000, 100}, View{0, 100'000, 7}}) {
        SCOPED_TRACE(testing::Message() << view.x0 << " .. " << view.x1);
        const double w = (view.x1 - view.x0) / view.columns;
        int64_t counted = 0, prev = s.Boundary(view.x0);
        for (int c = 0; c < view.columns; ++c) {
            const int64_t next = s.Boundary(view.x0 + (c + 1) * w);
            ASSERT_LE(prev, next);
            counted += next - prev;
            prev = next;
        }
        const auto first = static_cast<int64_t>(std::ceil(view.x0 - 0.5));
        const auto last = static_cast<int64_t>(std::ceil(view.x1 - 0.5));
        if (first >= s.ExactFrom()) {
            EXPECT_EQ(s.Boundary(view.x0), first);
            EXPECT_EQ(counted, last - first);
        }
        if (view.x0 == 0) {
            EXPECT_EQ(s.Boundary(view.x0), 0);  // the first record counts
        }
        if (view.x1 == 100'000) {
            EXPECT_EQ(prev, 100'000);  // and the last
        }
    }
}

// scanview's series: the pyramid of a whole file, and a detail window placed in its middle as a
// zoomed view reads it back. Inside the window every figure is exact; past its end, as before its
// start, spans round out to whole bins, and the columns still count every record once.
TEST(ScanSeries, APlacedDetailWindowIsExactInsideAndWholeBinsBeyondBothEnds) {
    constexpr int64_t kRecords = 200'000;
    const std::vector<double> rows = Signal(kRecords, 1, 7, false);
    ScanSeries s(1, {4096, 16, 1024});
    s.AppendUnheld(rows.data(), kRecords);
    const int64_t at = 100'003;
    s.PlaceDetail(at, &rows[static_cast<std::size_t>(at)], 3000);
    ASSERT_EQ(s.DetailBegin(), at);
    ASSERT_EQ(s.DetailEnd(), at + 3000);
    EXPECT_LE(s.ExactTo(), s.DetailEnd());

    struct Span {
        int64_t a, b;
    };
    for (const Span span : {Span{at + 10, at + 2990}, Span{at + 5, kRecords}, Span{0, at + 500},
                            Span{150'001, 150'999}}) {
        SCOPED_TRACE(testing::Message() << "[" << span.a << ", " << span.b << ")");
        const auto [from, to] = s.Covered(span.a, span.b);
        const Measures got = Measure(s.Stats(0, span.a, span.b));
        const Measures want = Brute(rows, 1, 0, from, to);
        EXPECT_EQ(got.count, want.count);
        EXPECT_EQ(got.nan, want.nan);
        ExpectSame(got.min, want.min, 0, "min");
        ExpectSame(got.max, want.max, 0, "max");
        ExpectSame(got.mean, want.mean, 1e-9, "mean");
        if (span.a >= s.ExactFrom() && span.b <= s.ExactTo()) {
            EXPECT_EQ(from, span.a);  // inside the window: exactly the span
            EXPECT_EQ(to, span.b);
        }
    }
    // Columns across the window's end partition the records: none counted twice, none left out.
    const double x0 = at + 2000, x1 = at + 9000;
    const int columns = 350;
    int64_t counted = 0, prev = s.Boundary(x0);
    for (int c = 0; c < columns; ++c) {
        const int64_t next = s.Boundary(x0 + (c + 1) * (x1 - x0) / columns);
        ASSERT_LE(prev, next);
        counted += next - prev;
        prev = next;
    }
    EXPECT_EQ(counted, s.Boundary(x1) - s.Boundary(x0));
    EXPECT_EQ(s.Boundary(x0), static_cast<int64_t>(std::ceil(x0 - 0.5)));  // inside: exact
}

// The store reserves each level's bound, so its memory never exceeds the stated maximum however
// often the pyramid coarsens.
TEST(ScanSeries, MemoryStaysUnderItsStatedMaximumThroughEveryCoarsening) {
    const ScanSeries::Limits limits{1024, 2, 256};
    ScanSeries s(3, limits);
    std::vector<double> batch(3 * 333, 0.5);
    std::size_t most = 0;
    std::size_t used = 0;
    for (int i = 0; i < 3000; ++i) {
        s.Append(batch.data(), 333);
        most = std::max(most, s.MemoryBytes());
        EXPECT_LE(s.UsedBytes(), s.MemoryBytes());  // what is resident lies within the reserve
        used = std::max(used, s.UsedBytes());
    }
    EXPECT_GT(used, most / 2);
    EXPECT_LE(most, ScanSeries::MaxMemoryBytes(3, limits));
    EXPECT_GE(most, ScanSeries::MaxMemoryBytes(3, limits) * 3 / 4);  // the bound is not slack
}

// Bins added from pieces cut ahead (on another thread, in the reader) must be the very bits the
// pyramid makes from the records itself, through every coarsening and whatever the blocks' ends.
TEST(MinMaxPyramid, PiecesCutAheadGiveTheSameBinsToTheLastBit) {
    constexpr int kLanes = 3;
    constexpr int64_t kRecords = 3000;
    std::vector<double> rows = Signal(kRecords, kLanes, 11, true);
    // Stretches where the sums overflow and where the spread is below the smallest normal double.
    for (int64_t x = 500; x < 700; ++x) rows[x * kLanes + 2] = x % 2 ? 1.7e308 : -1.7e308;
    for (int64_t x = 1200; x < 1400; ++x) rows[x * kLanes] = 1e308 * (1 - 1e-3 * (x % 7));
    for (int64_t x = 900; x < 950; ++x) rows[x * kLanes + 1] = 1e-310 * static_cast<double>(x % 3);
    const auto same = [](const BinStats& a, const BinStats& b) {
        return std::memcmp(&a.min, &b.min, 5 * sizeof(double)) == 0 && a.finite == b.finite &&
               a.nan == b.nan && a.posInf == b.posInf && a.negInf == b.negInf;
    };
    for (const int64_t block : {1, 3, 7, 16, 33, 250, 3000}) {
        SCOPED_TRACE(block);
        MinMaxPyramid plain(kLanes, 2, 8), cut(kLanes, 2, 8);
        BinPieces pieces;
        for (int64_t at = 0; at < kRecords; at += block) {
            const int64_t n = std::min(block, kRecords - at);
            const unsigned char* lanes[kLanes];
            for (int l = 0; l < kLanes; ++l)
                lanes[l] = reinterpret_cast<const unsigned char*>(rows.data() + at * kLanes + l);
            const std::size_t stride = kLanes * sizeof(double);
            plain.Append(lanes, stride, n);
            cut.Grid().Cut(lanes, kLanes, stride, at, n, pieces);
            cut.Append(pieces);
            ASSERT_EQ(cut.BaseBinWidth(), plain.BaseBinWidth());
            const int64_t w = plain.BaseBinWidth();
            for (int l = 0; l < kLanes; ++l)
                for (int64_t x = 0; x < plain.Count(); x += w)
                    ASSERT_TRUE(same(cut.Stats(l, x, x + w), plain.Stats(l, x, x + w)))
                        << "lane " << l << " bin at " << x;
        }
        for (int l = 0; l < kLanes; ++l)
            EXPECT_TRUE(same(cut.Stats(l, 0, kRecords), plain.Stats(l, 0, kRecords)));
    }
}

// Pieces cut for other records than the series' next ones are not taken: the records are.
TEST(ScanSeries, PiecesThatDoNotFitTheNextRecordsAreIgnored) {
    const ScanSeries::Limits limits{1024, 2, 8};
    const std::vector<double> rows = Signal(100, 2, 3, false);
    ScanSeries plain(2, limits), given(2, limits);
    plain.Append(rows.data(), 100);
    BinPieces wrong;
    const unsigned char* lanes[2] = {reinterpret_cast<const unsigned char*>(rows.data()),
                                     reinterpret_cast<const unsigned char*>(rows.data() + 1)};
    given.Grid().Cut(lanes, 2, 2 * sizeof(double), 5, 100, wrong);  // cut as if 5 came before
    given.Append(rows.data(), 100, &wrong);
    for (int l = 0; l < 2; ++l) {
        const BinStats a = plain.Stats(l, 0, 100), b = given.Stats(l, 0, 100);
        EXPECT_EQ(b.min, a.min);
        EXPECT_EQ(b.max, a.max);
        EXPECT_EQ(b.mean, a.mean);
        EXPECT_EQ(b.dev, a.dev);
    }
}

}  // namespace
