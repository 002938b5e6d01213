// The amplitude spectrum: every window reads a sine on a bin as its amplitude and the mean at
// 0 Hz, peaks between bins land near the true frequency, the kept plans and windows give the
// results of fresh ones, averaging is by power, and values that are not finite are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "analysis/amplitudeaverage.h"
#include "analysis/amplitudepeaks.h"
#include "analysis/amplitudes.h"
#include "analysis/fftplancache.h"

namespace {

// offset + amplitude sin(2 pi cycles i / n + phase), i = 0..n-1.
std::vector<double> Sine(int64_t n, double cycles, double amplitude, double offset = 0,
                         double phase = 0.3) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] =
            offset + amplitude * std::sin(2 * std::numbers::pi * cycles * static_cast<double>(i) /
                                              static_cast<double>(n) +
                                          phase);
    return v;
}

Spectrum Of(const std::vector<double>& v, WindowFunction w, double period = 0) {
    SpectrumAnalyzer analyzer;
    Spectrum s;
    EXPECT_FALSE(analyzer.Compute(v.data(), static_cast<int64_t>(v.size()), {w, period}, s));
    return s;
}

struct WindowCase {
    WindowFunction window;
    double peakTolerance;  // bins, for a sine between bins
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << WindowName(c.window);
}

class SpectrumWindows : public testing::TestWithParam<WindowCase> {};

TEST_P(SpectrumWindows, SineOnABinShowsItsAmplitudeAndTheMeanShowsAtZero) {
    // An even and an odd length: the Nyquist bin exists only for the even one.
    for (const int64_t n : {1024, 1000, 999}) {
        std::vector<double> v = Sine(n, 37, 2.5, -1.25);
        // A line at the Nyquist frequency, which has no mirror image either.
        if (n % 2 == 0)
            for (std::size_t i = 0; i < v.size(); ++i) v[i] += i % 2 ? -0.75 : 0.75;
        const Spectrum s = Of(v, GetParam().window);
        ASSERT_EQ(s.amplitudes.size(), static_cast<std::size_t>(n / 2 + 1));
        EXPECT_NEAR(s.amplitudes[37], 2.5, 1e-12) << n;
        EXPECT_NEAR(s.amplitudes[0], 1.25, 1e-12) << n;
        if (n % 2 == 0) {
            EXPECT_NEAR(s.amplitudes.back(), 0.75, 1e-12) << n;
        }
        EXPECT_NEAR(s.frequencies[37], 37.0 / static_cast<double>(n), 1e-15);
        // Far from the line and from 0 Hz, only rounding: the window's leakage has ended.
        EXPECT_LT(s.amplitudes[200], 1e-12) << n;
    }
}

// Finite values near the largest double: the transform's sums must not overflow. A line at
// the Nyquist frequency of amplitude 1.5e308 reads as such, the same sine at 2^1000 of its size
// reads 2^1000 times its amplitudes.
TEST_P(SpectrumWindows, ValuesNearTheLargestDoubleReadTheirAmplitudes) {
    std::vector<double> alternating(4096);
    for (std::size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 ? -1.5e308 : 1.5e308;
    const Spectrum huge = Of(alternating, GetParam().window);
    EXPECT_NEAR(huge.amplitudes.back() / 1.5e308, 1, 1e-12);
    // Beside the line a wide window's bins may truly pass the largest double: infinite there,
    // never NaN.
    for (const double a : huge.amplitudes) EXPECT_FALSE(std::isnan(a));

    const std::vector<double> small = Sine(1024, 37, 2.5, -1.25);
    std::vector<double> big = small;
    for (double& v : big) v = std::ldexp(v, 1000);
    const Spectrum a = Of(small, GetParam().window), b = Of(big, GetParam().window);
    for (const std::size_t k : {std::size_t{0}, std::size_t{37}})
        EXPECT_NEAR(std::ldexp(b.amplitudes[k], -1000), a.amplitudes[k], 1e-12) << k;
}

TEST_P(SpectrumWindows, OneValueIsItsOwnMeanAndNoneIsNoSpectrum) {
    EXPECT_EQ(Of({4.5}, GetParam().window).amplitudes, std::vector<double>{4.5});
    EXPECT_TRUE(Of({}, GetParam().window).amplitudes.empty());
}

TEST_P(SpectrumWindows, PeakBetweenBinsIsFoundNearItsFrequency) {
    const double cycles = 100.37;
    const Spectrum s = Of(Sine(4096, cycles, 1.0, 5.0), GetParam().window, 1e-4);
    const std::vector<SpectrumPeak> peaks = FindPeaks(s, 3);
    ASSERT_FALSE(peaks.empty());
    const double hz = cycles / (4096 * 1e-4);
    EXPECT_NEAR(peaks[0].frequency, hz, GetParam().peakTolerance * s.binWidth);
    for (const SpectrumPeak& p : peaks) EXPECT_GT(p.frequency, 0) << "0 Hz is no peak";
}

INSTANTIATE_TEST_SUITE_P(Each, SpectrumWindows,
                         testing::Values(WindowCase{WindowFunction::Rectangular, 0.25},
                                         WindowCase{WindowFunction::Hann, 0.05},
                                         WindowCase{WindowFunction::Hamming, 0.05},
                                         WindowCase{WindowFunction::BlackmanHarris, 0.05},
                                         WindowCase{WindowFunction::FlatTop, 0.25}),
                         [](const auto& info) {
                             std::string name(WindowName(info.param.window));
                             std::erase(name, '-');
                             return name;
                         });

TEST(SpectrumWindowNames, ReadBackCaseInsensitiveAndOthersRefused) {
    for (const WindowFunction w :
         {WindowFunction::Rectangular, WindowFunction::Hann, WindowFunction::Hamming,
          WindowFunction::BlackmanHarris, WindowFunction::FlatTop})
        EXPECT_EQ(WindowByName(WindowName(w)), w);
    EXPECT_EQ(WindowByName("Blackman-Harris"), WindowFunction::BlackmanHarris);
    for (const char* other : {"", "hanning", "hann ", "flattop"})
        EXPECT_FALSE(WindowByName(other)) << other;
}

TEST(SpectrumPeaks, StrongestFirstAndTheFlatTopReadsAmplitudeBetweenBins) {
    std::vector<double> v = Sine(8192, 500.5, 0.2);
    const std::vector<double> strong = Sine(8192, 1500.25, 3.0, 0, 1.1);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] += strong[i];
    const Spectrum s = Of(v, WindowFunction::FlatTop, 0.5);
    const std::vector<SpectrumPeak> peaks = FindPeaks(s, 2);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0].frequency, 1500.25 / (8192 * 0.5), 0.25 * s.binWidth);
    EXPECT_NEAR(peaks[1].frequency, 500.5 / (8192 * 0.5), 0.25 * s.binWidth);
    // The flat top's scalloping stays below 0.01 dB.
    EXPECT_NEAR(peaks[0].amplitude, 3.0, 3.0 * 0.0012);
    EXPECT_NEAR(peaks[1].amplitude, 0.2, 0.2 * 0.0012);
}

TEST(SpectrumPeaks, NoneInAConstantOrAnEmptySpectrum) {
    EXPECT_TRUE(FindPeaks(Of(std::vector<double>(64, 7.0), WindowFunction::Hann)).empty());
    EXPECT_TRUE(FindPeaks(Spectrum{}).empty());
}

TEST(SpectrumAnalyzer, KeptPlansAndWindowsGiveAFreshAnalyzersResults) {
    // One analyzer through changing lengths and windows, beyond the cache's four lengths and back.
    SpectrumAnalyzer kept;
    const struct {
        int64_t n;
        WindowFunction w;
    } steps[] = {{1024, WindowFunction::Hann},    {1024, WindowFunction::FlatTop},
                 {1000, WindowFunction::FlatTop}, {512, WindowFunction::Hann},
                 {2048, WindowFunction::Hann},    {4096, WindowFunction::Hann},
                 {777, WindowFunction::Hamming},  {1024, WindowFunction::Hann}};
    for (const auto& step : steps) {
        const std::vector<double> v = Sine(step.n, 11.5, 1.0, 0.5);
        Spectrum s;
        ASSERT_FALSE(kept.Compute(v.data(), step.n, {step.w, 0}, s));
        const Spectrum fresh = Of(v, step.w);
        EXPECT_EQ(s.amplitudes, fresh.amplitudes) << step.n << " " << WindowName(step.w);
        EXPECT_EQ(s.frequencies, fresh.frequencies);
    }
}

TEST(SpectrumAnalyzer, ValuesNotFiniteAreRefusedAtTheFirstAndLeaveTheResult) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    SpectrumAnalyzer analyzer;
    Spectrum s;
    std::vector<double> v = Sine(256, 4, 1);
    ASSERT_FALSE(analyzer.Compute(v.data(), 256, {}, s));
    const Spectrum before = s;
    for (const auto& [at, bad] : {std::pair{17, nan}, {0, -inf}, {255, inf}}) {
        std::vector<double> w = v;
        w[static_cast<std::size_t>(at)] = bad;
        w[200] = nan;  // a later one is not the one named
        if (at == 255) w[200] = 0;
        EXPECT_EQ(analyzer.Compute(w.data(), 256, {}, s), std::optional<int64_t>(at));
        EXPECT_EQ(s.amplitudes, before.amplitudes);
    }
}

TEST(SpectrumAnalyzer, FrequenciesInHzWithAPeriodElseCyclesPerRecord) {
    const std::vector<double> v = Sine(400, 10, 1);
    EXPECT_DOUBLE_EQ(Of(v, WindowFunction::Hann).frequencies[10], 10.0 / 400);
    // 20 kHz for 400 records: 50 Hz a bin.
    const Spectrum hz = Of(v, WindowFunction::Hann, 5e-5);
    EXPECT_DOUBLE_EQ(hz.frequencies[10], 500.0);
    EXPECT_DOUBLE_EQ(hz.frequencies.back(), 10000.0);
    EXPECT_DOUBLE_EQ(Decibels(hz.amplitudes[10]), 20 * std::log10(hz.amplitudes[10]));
    EXPECT_NEAR(Decibels(hz.amplitudes[10]), 0, 1e-10);
}

TEST(SpectrumAverage, PowerAveragedAndStartedOverForAnotherLength) {
    SpectrumAverage avg;
    EXPECT_TRUE(avg.Result().amplitudes.empty());
    avg.Add(Of(Sine(512, 20, 3.0, 0, 0.0), WindowFunction::Hann));
    avg.Add(Of(Sine(512, 20, 4.0, 0, 2.0), WindowFunction::Hann));
    EXPECT_EQ(avg.Count(), 2);
    EXPECT_NEAR(avg.Result().amplitudes[20], std::sqrt((9.0 + 16.0) / 2), 1e-12);
    EXPECT_DOUBLE_EQ(avg.Result().frequencies[20], 20.0 / 512);

    avg.Add(Of(Sine(256, 20, 1.0), WindowFunction::Hann));
    EXPECT_EQ(avg.Count(), 1);
    EXPECT_NEAR(avg.Result().amplitudes[20], 1.0, 1e-12);
}

TEST(FftPlanCache, KeepsTheRecentLengthsAndDropsTheLeastRecent) {
    FftPlanCache cache(2);
    RealFft* a = &cache.For(64);
    cache.For(128);
    EXPECT_EQ(&cache.For(64), a);  // 64 is now the most recent
    cache.For(256);                // drops 128
    EXPECT_EQ(&cache.For(64), a);
    EXPECT_EQ(cache.For(128).Size(), 128);
}

}  // namespace
