/*
 * Measures a step response: MeasureStep checks the values, takes the step's ends from the means of
 * short edge stretches, rescales the values to 0 at the start and 1 at the end, and reads rise,
 * peak, overshoot and settling from that curve, interpolating between records.
 */
#include "analysis/stepfigures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

double Mean(const double* v, int64_t n) {
    // Each value scaled first: the sum of values near the largest double would overflow.
    double mean = 0;
    for (int64_t i = 0; i < n; ++i) mean += v[i] / static_cast<double>(n);
    return mean;
}

// Where y first reaches `level` (y rising from below), between records.
double FirstCrossing(const std::vector<double>& y, double level) {
    // Example: y = 0, 0.5, 1 at level 0.9 crosses at 1 + (0.9 - 0.5) / (1 - 0.5) = 1.8; a level
    // never reached gives NaN, and so does the rise.
    for (std::size_t i = 0; i < y.size(); ++i)
        if (y[i] >= level)
            return i == 0 ? 0.0
                          : static_cast<double>(i - 1) + (level - y[i - 1]) / (y[i] - y[i - 1]);
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

std::optional<StepRefusal> MeasureStep(const double* values, int64_t n, double band,
                                       StepFigures& out) {
    if (n < 3)
        return StepRefusal{"a step needs at least 3 values, " + std::to_string(n) + " given"};
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(values[i])) return StepRefusal{"a value is not finite", i};
    // With n = 250 each edge is 2 values; below 200 values it is one.
    const int64_t edge = std::max<int64_t>(1, n / 100);
    StepFigures f;
    f.initial = Mean(values, edge);
    f.final = Mean(values + n - edge, edge);
    const double step = f.final - f.initial;
    // The negated test also refuses a NaN step, and the finiteness test an infinite difference of
    // two finite means.
    if (!(std::abs(step) > 0) || !std::isfinite(step))
        return StepRefusal{"no step: the first and the last values have the same mean"};

    // 0 at the initial value, 1 at the final one, whichever the direction.
    std::vector<double> y(static_cast<std::size_t>(n));
    for (int64_t i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = (values[i] - f.initial) / step;

    f.rise = FirstCrossing(y, 0.9) - FirstCrossing(y, 0.1);
    const auto extreme = std::max_element(y.begin(), y.end());
    f.peak = static_cast<double>(extreme - y.begin());
    f.overshoot = std::max(0.0, (*extreme - 1) * 100);

    std::size_t last = y.size();  // the last value outside the band
    for (std::size_t i = y.size(); i-- > 0;)
        if (std::abs(y[i] - 1) > band) {
            last = i;
            break;
        }
    if (last == y.size()) {
        f.settling = 0;
    } else if (last + 1 == y.size()) {
        f.settling = std::numeric_limits<double>::quiet_NaN();
    } else {
        // The band edge on the side of the last outside value: with band 0.02, y[last] = 1.05 and
        // y[last + 1] = 1.01 give last + 0.75.
        const double edgeLevel = y[last] > 1 ? 1 + band : 1 - band;
        f.settling = static_cast<double>(last) + (edgeLevel - y[last]) / (y[last + 1] - y[last]);
    }
    out = f;
    return std::nullopt;
}
