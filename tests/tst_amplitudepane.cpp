// The amplitude pane's model: a sine of amplitude A on a bin reads A at its frequency under every
// window, in the lane's shown unit; the view, the cursors and the trigger's capture each choose
// their records, a long range is cut to its last records and says so; a NaN is said, never drawn;
// a view that did not move is not transformed again; averaging gathers blocks of spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "plot/amplitudepanemodel.h"
#include "plot/scanseries.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Two lanes: lane 0 a sine of amplitude a0 at cycle/record f0 on a mean of 3, lane 1 another at
// f1; from record `switchAt` on lane 0 changes to frequency f2.
ScanSeries Sines(int64_t records, double f0, double a0, double f1, double a1, int64_t switchAt = -1,
                 double f2 = 0) {
    ScanSeries s(2);
    std::vector<double> rows;
    for (int64_t r = 0; r < records; ++r) {
        const double t = static_cast<double>(r);
        const double f = switchAt >= 0 && r >= switchAt ? f2 : f0;
        rows.push_back(3 + a0 * std::sin(2 * kPi * f * t));
        rows.push_back(a1 * std::cos(2 * kPi * f1 * t));
    }
    s.Append(rows.data(), records);
    return s;
}

PlotView View(double x0, double x1, double period = 0) {
    PlotView v;
    v.names = {"Col 1", "Col 2"};
    v.x0 = x0;
    v.x1 = x1;
    v.period = period;
    return v;
}

AmplitudePaneSettings Settings(int lane, AmplitudeRange range = AmplitudeRange::View,
                               WindowFunction window = WindowFunction::Hann, int averages = 1) {
    AmplitudePaneSettings s;
    s.lane = lane;
    s.range = range;
    s.window = window;
    s.averages = averages;
    return s;
}

AmplitudeSources Over(const PlotView& v) {
    AmplitudeSources s;
    s.x0 = v.x0;
    s.x1 = v.x1;
    return s;
}

}  // namespace

class SineOnABin : public testing::TestWithParam<WindowFunction> {};

TEST_P(SineOnABin, ReadsItsAmplitudeAtItsFrequencyInTheLanesUnit) {
    // 4096 records, the sine on bin 64; period 1 ms: 64 / 4.096 s = 15.625 Hz.
    const ScanSeries s = Sines(4096, 64.0 / 4096, 0.5, 0, 0);
    PlotView v = View(0, 4096, 1e-3);
    LaneStyle feed, b;
    feed.name = "Feed";
    feed.unit = "mm";
    feed.scale = 2;
    b.name = "B";
    v.lanes = {feed, b};
    AmplitudePaneModel m;
    m.Set(Settings(0, AmplitudeRange::View, GetParam()));
    ASSERT_TRUE(m.Update(s, v, Over(v)));
    ASSERT_TRUE(m.HasSpectrum()) << m.Missing();
    ASSERT_FALSE(m.Peaks().empty());
    EXPECT_NEAR(m.Peaks()[0].frequency, 15.625, 0.01 * 1000.0 / 4096);
    EXPECT_NEAR(m.Peaks()[0].amplitude, 1.0, 1e-3);   // 0.5 x scale 2
    EXPECT_NEAR(m.Shown().amplitudes[0], 6.0, 1e-9);  // the mean, scaled
    EXPECT_EQ(m.Shown().amplitudes.size(), 2049u);
    const std::string title = m.Title();
    EXPECT_NE(title.find("Feed [mm]"), std::string::npos) << title;
    EXPECT_NE(title.find(std::string(WindowName(GetParam()))), std::string::npos) << title;
    EXPECT_NE(title.find("view: records 0 .. 4095"), std::string::npos) << title;
    EXPECT_NE(title.find("N = 4096"), std::string::npos) << title;
    EXPECT_NE(title.find("in Hz"), std::string::npos) << title;
    EXPECT_NE(m.PeakLines()[0].find("15.625 Hz  1 mm"), std::string::npos) << m.PeakLines()[0];
}

INSTANTIATE_TEST_SUITE_P(Windows, SineOnABin,
                         testing::Values(WindowFunction::Rectangular, WindowFunction::Hann,
                                         WindowFunction::Hamming, WindowFunction::BlackmanHarris,
                                         WindowFunction::FlatTop));

TEST(AmplitudePane, WithoutAPeriodFrequenciesAreCyclesPerRecordAndTheLaneChoosesTheValues) {
    const ScanSeries s = Sines(2048, 0.25, 1, 100.0 / 2048, 0.75);
    const PlotView v = View(0, 2048);
    AmplitudePaneModel m;
    m.Set(Settings(1));
    m.Update(s, v, Over(v));
    ASSERT_TRUE(m.HasSpectrum()) << m.Missing();
    EXPECT_NEAR(m.Peaks()[0].frequency, 100.0 / 2048, 1e-6);
    EXPECT_NEAR(m.Peaks()[0].amplitude, 0.75, 1e-9);
    EXPECT_NE(m.Title().find("cycles per record"), std::string::npos);
    EXPECT_NE(m.PeakLines()[0].find(" /rec"), std::string::npos);
    m.Set(Settings(0));
    ASSERT_TRUE(m.Update(s, v, Over(v)));
    EXPECT_NEAR(m.Peaks()[0].frequency, 0.25, 1e-6);
    EXPECT_NEAR(m.Peaks()[0].amplitude, 1.0, 1e-9);
}

TEST(AmplitudePane, ALongViewIsCutToItsLastRecordsAndSaysSo) {
    // The sine changes frequency where the last 65,536 records begin: only the later one shows.
    const int64_t n = 100000, cut = n - AmplitudePaneModel::kMaxLength;
    const ScanSeries s = Sines(n, 0.125, 1, 0, 0, cut, 1024.0 / 65536);
    const PlotView v = View(0, static_cast<double>(n));
    AmplitudePaneModel m;
    m.Update(s, v, Over(v));
    ASSERT_TRUE(m.HasSpectrum()) << m.Missing();
    EXPECT_EQ(m.First(), cut);
    EXPECT_EQ(m.End(), n);
    EXPECT_NEAR(m.Peaks()[0].frequency, 1024.0 / 65536, 1e-9);
    EXPECT_NE(m.Title().find("(the last 65536 of 100000), N = 65536"), std::string::npos)
        << m.Title();
    // A view of any other length is cut to its last 2^k records: each length planned once.
    const PlotView odd = View(n - 50361, static_cast<double>(n));
    m.Update(s, odd, Over(odd));
    ASSERT_TRUE(m.HasSpectrum()) << m.Missing();
    EXPECT_EQ(m.End() - m.First(), 32768);
    EXPECT_EQ(m.End(), n);
}

TEST(AmplitudePane, CursorsAndTriggerCaptureChooseTheirRecords) {
    // Lane 0 at 1/8 before record 8192, at 1/16 from there on.
    const ScanSeries s = Sines(16384, 0.125, 1, 0, 0, 8192, 0.0625);
    const PlotView v = View(0, 16384);
    AmplitudeSources in = Over(v);
    AmplitudePaneModel m;

    m.Set(Settings(0, AmplitudeRange::Cursors));
    m.Update(s, v, in);
    EXPECT_FALSE(m.HasSpectrum());
    EXPECT_NE(m.Missing().find("cursors are not shown"), std::string::npos) << m.Missing();
    in.cursors = true;
    in.cursor[0] = 4095.5;  // the cursors may be given in either order
    in.cursor[1] = 0.2;
    ASSERT_TRUE(m.Update(s, v, in));
    ASSERT_TRUE(m.HasSpectrum()) << m.Missing();
    EXPECT_EQ(m.First(), 0);
    EXPECT_EQ(m.End(), 4096);
    EXPECT_NEAR(m.Peaks()[0].frequency, 0.125, 1e-9);
    EXPECT_NE(m.Title().find("between the cursors: records 0 .. 4095"), std::string::npos);

    m.Set(Settings(0, AmplitudeRange::Trigger));
    in.noCapture = "the trigger is off";
    m.Update(s, v, in);
    EXPECT_FALSE(m.HasSpectrum());
    EXPECT_EQ(m.Missing(), "the trigger is off");
    in.captureFirst = 10000;
    in.captureSpan = 2048;
    ASSERT_TRUE(m.Update(s, v, in));
    ASSERT_TRUE(m.HasSpectrum()) << m.Missing();
    EXPECT_EQ(m.First(), 10000);
    EXPECT_EQ(m.End(), 12048);
    EXPECT_NEAR(m.Peaks()[0].frequency, 0.0625, 1e-9);
    EXPECT_NE(m.Title().find("trigger capture: records 10000 .. 12047"), std::string::npos);
}

TEST(AmplitudePane, ANanInTheRangeIsSaidAndNotDrawn) {
    ScanSeries s(1);
    std::vector<double> values(4096);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::sin(2 * kPi * 0.125 * static_cast<double>(i));
    values[3000] = NAN;
    s.Append(values.data(), 4096);
    PlotView v = View(0, 4096);
    v.names = {"Col 1"};
    v.xOrigin = 1;
    v.xName = "line";
    AmplitudePaneModel m;
    m.Update(s, v, Over(v));
    EXPECT_FALSE(m.HasSpectrum());
    EXPECT_TRUE(m.Peaks().empty());
    EXPECT_NE(m.Missing().find("line 3001 is NAN"), std::string::npos) << m.Missing();
    // A range before it has its spectrum again.
    v.x1 = 2048;
    ASSERT_TRUE(m.Update(s, v, Over(v)));
    ASSERT_TRUE(m.HasSpectrum()) << m.Missing();
    EXPECT_TRUE(m.Missing().empty());
    EXPECT_NEAR(m.Peaks()[0].amplitude, 1, 1e-9);
}

TEST(AmplitudePane, AnUnmovedViewIsNotTransformedAgainAndAveragingGathersBlocks) {
    // Noise around a sine: successive views differ.
    ScanSeries s(1);
    std::vector<double> values(20000);
    uint32_t seed = 1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        values[i] = std::sin(2 * kPi * 0.125 * static_cast<double>(i)) +
                    (static_cast<double>(seed >> 8) / (1 << 24) - 0.5);
    }
    s.Append(values.data(), 20000);
    PlotView v = View(0, 1024);
    v.names = {"Col 1"};
    AmplitudePaneModel m;
    m.Set(Settings(0, AmplitudeRange::View, WindowFunction::Hann, 3));
    std::vector<int64_t> averaged;
    for (int frame = 0; frame < 5; ++frame) {
        v.x0 = 1024.0 * frame;
        v.x1 = v.x0 + 1024;
        ASSERT_TRUE(m.Update(s, v, Over(v)));
        averaged.push_back(m.Averaged());
        const int64_t transforms = m.Transforms();
        EXPECT_FALSE(m.Update(s, v, Over(v)));
        EXPECT_EQ(m.Transforms(), transforms);
    }
    EXPECT_NE(m.Title().find("average of 3 (next 2 of 3)"), std::string::npos) << m.Title();
    // 1, 2, 3, then the block of 3 stays shown while the next gathers.
    EXPECT_EQ(averaged, (std::vector<int64_t>{1, 2, 3, 3, 3}));
    // A view a record longer keeps the length averaged.
    v.x1 += 1;
    ASSERT_TRUE(m.Update(s, v, Over(v)));
    EXPECT_EQ(m.End() - m.First(), 1024);
    EXPECT_NE(m.Title().find("(the last 1024 of 1025), N = 1024, average of 3"), std::string::npos)
        << m.Title();
    // The averaged sine still reads its amplitude.
    EXPECT_NEAR(m.Peaks()[0].amplitude, 1, 0.05);
    EXPECT_NEAR(m.Peaks()[0].frequency, 0.125, 1e-3);
}

TEST(AmplitudePane, RecordsHeldOnlyAsBinsAreSaidAndNotTransformed) {
    // 4,096 records held in full, the 16,000 before them only as bins.
    ScanSeries s(1, ScanSeries::Limits{1 << 12, 16, 1 << 10});
    std::vector<double> values(20096);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::sin(2 * kPi * 0.125 * static_cast<double>(i));
    s.Append(values.data(), 20096);
    PlotView v = View(0, 20096);
    v.names = {"Col 1"};
    AmplitudePaneModel m;
    m.Update(s, v, Over(v));
    EXPECT_FALSE(m.HasSpectrum());
    EXPECT_EQ(m.Transforms(), 0);
    // The last 16,384 records (a power of two) would be transformed.
    EXPECT_NE(m.Missing().find("records 3712 .. 20095 are not held in full"), std::string::npos)
        << m.Missing();
    v.x0 = 16000;
    ASSERT_TRUE(m.Update(s, v, Over(v)));
    ASSERT_TRUE(m.HasSpectrum()) << m.Missing();
    EXPECT_NEAR(m.Peaks()[0].frequency, 0.125, 1e-3);
}
