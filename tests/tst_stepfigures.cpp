// Step figures: a small step worked out by hand shows the rules (levels, crossings between
// records, the band's last entry); first- and second-order responses with noise read the
// figures their formulas give; and what has no step figures is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/stepfigures.h"

namespace {

TEST(StepFigures, SmallStepByHand) {
    // Ten values: the mean of one at each end, 0 and 1.
    const std::vector<double> v{0, 0, 0.5, 1.2, 0.9, 1.01, 1, 1, 1, 1};
    StepFigures f;
    ASSERT_FALSE(MeasureStep(v.data(), 10, 0.02, f));
    EXPECT_DOUBLE_EQ(f.initial, 0);
    EXPECT_DOUBLE_EQ(f.final, 1);
    // 10 % between records 1 and 2 (1.2); 90 % between 2 and 3 (2 + 0.4/0.7).
    EXPECT_NEAR(f.rise, (2 + 0.4 / 0.7) - 1.2, 1e-12);
    EXPECT_NEAR(f.overshoot, 20, 1e-12);
    EXPECT_DOUBLE_EQ(f.peak, 3);
    // Last outside the band at record 4 (0.9); 0.98 reached at 4 + 0.08/0.11.
    EXPECT_NEAR(f.settling, 4 + 0.08 / 0.11, 1e-12);
}

TEST(StepFigures, FallingStepIsTheMirrorAndLevelsAreEndMeans) {
    // 300 values: the first and last three are averaged.
    std::vector<double> v(300, 1.0);
    for (std::size_t i = 100; i < 300; ++i) v[i] = 1.0 - 4.0 * (1 - std::exp(-(i - 100.0) / 20));
    v[0] = 1.3;  // noise on the first value moves the initial level by a third of it
    StepFigures f;
    ASSERT_FALSE(MeasureStep(v.data(), 300, 0.02, f));
    EXPECT_NEAR(f.initial, 1.1, 1e-12);
    EXPECT_NEAR(f.final, v[297] / 3 + v[298] / 3 + v[299] / 3, 1e-12);
    EXPECT_NEAR(f.rise, 20 * std::log(9.0), 0.1);
    // Only the last value lies beyond the mean of the last three.
    EXPECT_LT(f.overshoot, 1e-3);
    EXPECT_EQ(f.peak, 299) << "the extreme in the step's direction: down";
}

// A response with Gaussian noise of `noise` times the step, 1000 records flat before the step.
std::vector<double> WithNoise(const std::vector<double>& clean, double noise, unsigned seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0, noise);
    std::vector<double> v(1000, 0.0);
    for (const double c : clean) v.push_back(c);
    for (double& x : v) x = 2 + 5 * x + 5 * gauss(random);
    return v;
}

TEST(StepFigures, FirstOrderWithNoiseReadsItsTimeConstant) {
    const double tau = 300;
    std::vector<double> clean(6000);
    for (std::size_t i = 0; i < clean.size(); ++i)
        clean[i] = 1 - std::exp(-static_cast<double>(i) / tau);
    for (const unsigned seed : {1u, 2u, 3u}) {
        const std::vector<double> v = WithNoise(clean, 2e-4, seed);
        StepFigures f;
        ASSERT_FALSE(MeasureStep(v.data(), static_cast<int64_t>(v.size()), 0.02, f));
        EXPECT_NEAR(f.initial, 2, 5 * 2e-4);
        EXPECT_NEAR(f.final, 7, 5 * 2e-4);
        EXPECT_NEAR(f.rise, tau * std::log(9.0), 0.005 * tau * std::log(9.0));
        // The band is reached at tau ln 50 after the step; noise a tenth of the band's width
        // moves its last crossing by a few records.
        EXPECT_NEAR(f.settling, 1000 + tau * std::log(50.0), 0.02 * tau * std::log(50.0));
        EXPECT_LT(f.overshoot, 0.1);
    }
}

TEST(StepFigures, SecondOrderWithNoiseReadsItsOvershootPeakAndSettling) {
    const double zeta = 0.3, wn = 2 * std::numbers::pi / 400;  // rad per record
    const double wd = wn * std::sqrt(1 - zeta * zeta), phi = std::acos(zeta);
    std::vector<double> clean(8000);
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const double t = static_cast<double>(i);
        clean[i] =
            1 - std::exp(-zeta * wn * t) * std::sin(wd * t + phi) / std::sqrt(1 - zeta * zeta);
    }
    // The formulas' figures: overshoot and peak time in closed form; rise and the band's last
    // entry (the envelope's crossing is no sample of the response) found on the clean response
    // sampled a hundred times finer.
    const double overshoot = 100 * std::exp(-zeta * std::numbers::pi / std::sqrt(1 - zeta * zeta));
    const double peak = std::numbers::pi / wd;
    auto at = [&](double t) {
        return 1 - std::exp(-zeta * wn * t) * std::sin(wd * t + phi) / std::sqrt(1 - zeta * zeta);
    };
    double t10 = -1, t90 = -1, settled = 0;
    for (double t = 0; t < 8000; t += 0.01) {
        const double y = at(t);
        if (t10 < 0 && y >= 0.1) t10 = t;
        if (t90 < 0 && y >= 0.9) t90 = t;
        if (std::abs(y - 1) > 0.02) settled = t;
    }
    for (const unsigned seed : {4u, 5u, 6u}) {
        const std::vector<double> v = WithNoise(clean, 2e-4, seed);
        StepFigures f;
        ASSERT_FALSE(MeasureStep(v.data(), static_cast<int64_t>(v.size()), 0.02, f));
        EXPECT_NEAR(f.overshoot, overshoot, 0.1);
        EXPECT_NEAR(f.rise, t90 - t10, 0.005 * (t90 - t10));
        EXPECT_NEAR(f.settling, 1000 + settled, 0.02 * settled);
        // The top is flat: noise moves the highest record by a few records.
        EXPECT_NEAR(f.peak, 1000 + peak, 0.03 * peak);
    }
}

struct Refusal {
    const char* name;
    std::vector<double> values;
    const char* why;
    int64_t index;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class StepRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(StepRefusals, NamedAndTheFiguresLeftAsTheyWere) {
    const Refusal& r = GetParam();
    StepFigures f;
    f.rise = 42;
    const auto refused =
        MeasureStep(r.values.data(), static_cast<int64_t>(r.values.size()), 0.02, f);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->why.find(r.why), std::string::npos) << refused->why;
    EXPECT_EQ(refused->index, r.index);
    EXPECT_EQ(f.rise, 42);
}

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, StepRefusals,
    testing::Values(Refusal{"empty", {}, "at least 3 values, 0 given", -1},
                    Refusal{"two_values", {0, 1}, "at least 3 values, 2 given", -1},
                    Refusal{"nan", {0, 1, kNan, 1}, "not finite", 2},
                    Refusal{"infinity_first", {-kInf, 0, 1}, "not finite", 0},
                    Refusal{"flat", {3, 3, 3, 3}, "no step", -1},
                    Refusal{"back_where_it_began", {0, 1, 2, 1, 0}, "no step", -1},
                    // The step itself would be infinite.
                    Refusal{"beyond_the_largest_double", {-1.7e308, 0, 1.7e308}, "no step", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StepFigures, NotSettledByTheLastValueIsNaN) {
    // 200 values: the last two, 1.1 and 0.9, make the final value 1 and end outside the band.
    std::vector<double> v(100, 0.0);
    v.resize(198, 1.0);
    v.push_back(1.1);
    v.push_back(0.9);
    StepFigures f;
    ASSERT_FALSE(MeasureStep(v.data(), 200, 0.02, f));
    EXPECT_DOUBLE_EQ(f.final, 1);
    EXPECT_TRUE(std::isnan(f.settling));
}

}  // namespace
