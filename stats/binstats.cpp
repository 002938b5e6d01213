#include "stats/binstats.h"

#include <algorithm>
#include <cstring>

MinMax BinStats::Range() const {
    MinMax m;
    if (finite > 0) {
        m.min = min;
        m.max = max;
    }
    if (negInf > 0) m.Add(-std::numeric_limits<double>::infinity());
    if (posInf > 0) m.Add(std::numeric_limits<double>::infinity());
    return m;
}

void BinStats::Add(double v) {
    if (std::isfinite(v)) {
        BinStats one;
        one.min = one.max = one.mean = v;
        one.finite = 1;
        Add(one);
    } else {
        CountNonFinite(v);
    }
}

namespace {

// a + b as a rounded sum and its exact error (Knuth's two-sum).
void TwoSum(double a, double b, double& sum, double& error) {
    sum = a + b;
    const double bb = sum - a;
    error = (a - (sum - bb)) + (b - bb);
}

}  // namespace

void BinStats::Add(const BinStats& o) {
    nan += o.nan;
    posInf += o.posInf;
    negInf += o.negInf;
    if (o.finite == 0) return;
    if (o.min < min) min = o.min;
    if (o.max > max) max = o.max;
    if (finite == 0) {
        mean = o.mean;
        meanLo = o.meanLo;
        dev = o.dev;
        finite = o.finite;
        return;
    }
    const auto na = static_cast<double>(finite), nb = static_cast<double>(o.finite);
    const double n = na + nb;
    // The difference of the means, in halves where the whole one exceeds the largest double.
    const double whole = (o.mean - mean) + (o.meanLo - meanLo);
    const double f = std::isfinite(whole) ? 1 : 0.5;
    const double delta = f == 1 ? whole : (o.mean * f - mean * f) + (o.meanLo * f - meanLo * f);
    // Moved from the larger side by at most half the difference: never overflows.
    const bool fromThis = na >= nb;
    const double base = fromThis ? mean : o.mean;
    const double baseLo = fromThis ? meanLo : o.meanLo;
    const double step = (fromThis ? delta : -delta) * ((fromThis ? nb : na) / n / f);
    double hi = 0, error = 0;
    TwoSum(base, step, hi, error);
    const double lo = baseLo + error;
    mean = hi + lo;
    meanLo = lo - (mean - hi);
    // variance = shareA * devA^2 + shareB * devB^2 + shareA * shareB * difference^2, each
    // part scaled by the largest so that no square overflows or vanishes.
    const double shareA = na / n, shareB = nb / n;
    const double big = std::max({dev, o.dev, std::abs(delta)});
    if (big > 0) {
        const double a = dev / big, b = o.dev / big, d = delta / big / f;
        dev = big * std::sqrt(shareA * a * a + shareB * b * b + shareA * shareB * d * d);
    }
    finite += o.finite;
}

void BinStats::AddExtremes(double v) {
    if (std::isfinite(v)) {
        ++finite;
        if (v < min) min = v;
        if (v > max) max = v;
    } else {
        CountNonFinite(v);
    }
}

void BinStats::AddExtremes(const BinStats& o) {
    nan += o.nan;
    posInf += o.posInf;
    negInf += o.negInf;
    finite += o.finite;
    if (o.min < min) min = o.min;
    if (o.max > max) max = o.max;
}

BinStats BinStats::ExtremesOf(const double* v, int64_t n) {
    BinStats s;
    constexpr double kMax = std::numeric_limits<double>::max();
    // Four independent chains, so the comparisons do not all wait on each other.
    double lo[4] = {s.min, s.min, s.min, s.min}, hi[4] = {s.max, s.max, s.max, s.max};
    int64_t nonFinite = 0;
    int64_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k) {
            const double x = v[i + k];
            lo[k] = x < lo[k] ? x : lo[k];  // NaN compares false and is passed over
            hi[k] = x > hi[k] ? x : hi[k];
            nonFinite += !(std::abs(x) <= kMax);
        }
    for (; i < n; ++i) {
        const double x = v[i];
        lo[0] = x < lo[0] ? x : lo[0];
        hi[0] = x > hi[0] ? x : hi[0];
        nonFinite += !(std::abs(x) <= kMax);
    }
    if (nonFinite == 0) {
        s.min = std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3]));
        s.max = std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]));
        s.finite = n;
        return s;
    }
    for (i = 0; i < n; ++i) s.AddExtremes(v[i]);
    return s;
}

namespace {

// The compensated (Neumaier) sum of the finite values of n doubles `stride` bytes apart, each
// times `scale`: the sum is hi + lo to about twice a double's precision. False when it
// overflowed.
bool SumOf(const unsigned char* p, std::size_t stride, int64_t n, double scale, double& hi,
           double& lo) {
    double sum = 0, compensation = 0;
    for (int64_t i = 0; i < n; ++i, p += stride) {
        double v;
        std::memcpy(&v, p, 8);
        if (!std::isfinite(v)) continue;
        v *= scale;
        const double t = sum + v;
        compensation += std::abs(sum) >= std::abs(v) ? (sum - t) + v : (v - t) + sum;
        sum = t;
    }
    hi = sum;
    lo = compensation;
    return std::isfinite(sum) && std::isfinite(compensation);
}

}  // namespace

// Two passes over a chunk small enough to stay in the cache. The first counts and sums
// (compensated, so the mean is right to twice a double's precision whatever cancels); the
// second sums the squared deviations from that mean, corrected by the deviations' own sum, so
// the mean's last bit does not enter the spread either.
BinStats BinStats::Of(const unsigned char* p, std::size_t stride, int64_t n) {
    BinStats s;
    const unsigned char* q = p;
    for (int64_t i = 0; i < n; ++i, q += stride) {
        double v;
        std::memcpy(&v, q, 8);
        if (std::isfinite(v)) {
            ++s.finite;
            if (v < s.min) s.min = v;
            if (v > s.max) s.max = v;
        } else if (v != v) {
            ++s.nan;
        } else if (v > 0) {
            ++s.posInf;
        } else {
            ++s.negInf;
        }
    }
    if (s.finite == 0) return s;
    const auto count = static_cast<double>(s.finite);
    // A power of two scales exactly; it is needed only where the sum of values near the
    // largest double overflows.
    double scale = 1, sum = 0, sumLo = 0;
    if (!SumOf(p, stride, n, scale, sum, sumLo)) {
        scale = std::ldexp(1.0, -std::ilogb(count) - 1);
        SumOf(p, stride, n, scale, sum, sumLo);
    }
    const double mean = sum / count;
    const double rest = (std::fma(-mean, count, sum) + sumLo) / count;
    TwoSum(mean / scale, rest / scale, s.mean, s.meanLo);
    s.mean = std::clamp(s.mean, s.min, s.max);
    // Deviations scaled by the largest, so that neither they nor their squares overflow and a
    // tiny spread is not lost below the smallest double; in halves where values span more than
    // the largest double.
    const double f = std::isfinite(s.max - s.min) ? 1 : 0.5;
    const double reach = std::max(s.max * f - s.mean * f, s.mean * f - s.min * f);
    if (reach == 0) return s;
    const double inverse = 1 / reach;
    const bool divide = !std::isfinite(inverse);  // a subnormal reach
    double deviations = 0, squares = 0;
    q = p;
    for (int64_t i = 0; i < n; ++i, q += stride) {
        double v;
        std::memcpy(&v, q, 8);
        if (std::isfinite(v)) {
            const double x = v * f - s.mean * f;
            const double d = divide ? x / reach : x * inverse;
            deviations += d;
            squares += d * d;
        }
    }
    s.dev =
        reach * (std::sqrt(std::max(0.0, squares - deviations * (deviations / count)) / count) / f);
    return s;
}

namespace {

// Of's arithmetic for M lanes side by side, their state in locals so that nothing waits on
// memory, for the common case (sums that do not overflow, values that span less than the
// largest double, a spread that is not subnormal); a lane outside it is given to Of itself.
template <int M>
void OfSideBySide(const unsigned char* const* p, std::size_t stride, int64_t n, BinStats* s) {
    int64_t finite[M] = {};
    double lo[M], hi[M];
    for (int l = 0; l < M; ++l) {
        s[l] = BinStats();
        lo[l] = s[l].min;
        hi[l] = s[l].max;
    }
    bool nonFinite = false;
    for (int64_t i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * stride;
        for (int l = 0; l < M; ++l) {
            double v;
            std::memcpy(&v, p[l] + at, 8);
            if (std::isfinite(v)) {
                ++finite[l];
                lo[l] = v < lo[l] ? v : lo[l];
                hi[l] = v > hi[l] ? v : hi[l];
            } else {
                nonFinite = true;
                s[l].CountNonFinite(v);
            }
        }
    }
    double sum[M] = {}, compensation[M] = {};
    for (int64_t i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * stride;
        for (int l = 0; l < M; ++l) {
            double v;
            std::memcpy(&v, p[l] + at, 8);
            if (nonFinite && !std::isfinite(v)) continue;
            const double t = sum[l] + v;
            // Both errors made and one taken: which one depends on the data and would
            // mispredict as a branch.
            const double fromSum = (sum[l] - t) + v, fromValue = (v - t) + sum[l];
            compensation[l] += std::abs(sum[l]) >= std::abs(v) ? fromSum : fromValue;
            sum[l] = t;
        }
    }
    double mean[M] = {}, inverse[M] = {}, reach[M] = {};
    bool spread[M] = {};
    for (int l = 0; l < M; ++l) {
        BinStats& o = s[l];
        o.finite = finite[l];
        o.min = lo[l];
        o.max = hi[l];
        if (o.finite == 0) continue;
        if (!std::isfinite(sum[l]) || !std::isfinite(compensation[l]) ||
            !std::isfinite(o.max - o.min)) {
            o = BinStats::Of(p[l], stride, n);
            continue;
        }
        const auto count = static_cast<double>(o.finite);
        const double m = sum[l] / count;
        const double rest = (std::fma(-m, count, sum[l]) + compensation[l]) / count;
        TwoSum(m, rest, o.mean, o.meanLo);
        o.mean = std::clamp(o.mean, o.min, o.max);
        mean[l] = o.mean;
        reach[l] = std::max(o.max - o.mean, o.mean - o.min);
        if (reach[l] == 0) continue;
        inverse[l] = 1 / reach[l];
        if (!std::isfinite(inverse[l])) {
            o = BinStats::Of(p[l], stride, n);
            continue;
        }
        spread[l] = true;
    }
    double deviations[M] = {}, squares[M] = {};
    for (int64_t i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * stride;
        for (int l = 0; l < M; ++l) {
            double v;
            std::memcpy(&v, p[l] + at, 8);
            // A lane without a spread, or a value left out, adds nothing to its own sums.
            const bool counted = spread[l] && (!nonFinite || std::isfinite(v));
            const double d = (v - mean[l]) * inverse[l];
            deviations[l] += counted ? d : 0.0;
            squares[l] += counted ? d * d : 0.0;
        }
    }
    for (int l = 0; l < M; ++l)
        if (spread[l]) {
            const auto count = static_cast<double>(s[l].finite);
            s[l].dev =
                reach[l] *
                std::sqrt(std::max(0.0, squares[l] - deviations[l] * (deviations[l] / count)) /
                          count);
        }
}

}  // namespace

void BinStats::OfLanes(const unsigned char* const* lanes, int laneCount, std::size_t stride,
                       int64_t n, BinStats* out) {
    for (; laneCount >= 4; laneCount -= 4, lanes += 4, out += 4)
        OfSideBySide<4>(lanes, stride, n, out);
    if (laneCount == 3) OfSideBySide<3>(lanes, stride, n, out);
    if (laneCount == 2) OfSideBySide<2>(lanes, stride, n, out);
    if (laneCount == 1) OfSideBySide<1>(lanes, stride, n, out);
}

Measures Measure(const BinStats& s) {
    Measures m;
    m.count = s.Count();
    m.nan = s.nan;
    if (m.count == 0) return m;
    const MinMax r = s.Range();
    m.min = r.min;
    m.max = r.max;
    m.pp = r.max - r.min;
    if (s.posInf > 0 || s.negInf > 0) {
        const double inf = std::numeric_limits<double>::infinity();
        m.mean = s.posInf > 0 && s.negInf > 0 ? NAN : (s.posInf > 0 ? inf : -inf);
        m.rms = inf;
        m.std = NAN;
        return m;
    }
    m.mean = s.mean;
    m.std = s.dev;
    // Scaled by the larger of the two, so neither square overflows.
    const double big = std::max(std::abs(s.mean), m.std);
    m.rms = big == 0
                ? 0
                : big * std::sqrt((s.mean / big) * (s.mean / big) + (m.std / big) * (m.std / big));
    return m;
}

void BinGrid::Cut(const unsigned char* const* lanes, int laneCount, std::size_t stride,
                  int64_t first, int64_t rows, BinPieces& out) const {
    out.first = first;
    out.rows = rows;
    out.lanes = laneCount;
    // Bins never narrow, so there are at most this many pieces: sized once, not grown.
    const auto most = static_cast<std::size_t>(rows / WidthAt(first) + 2);
    if (out.stats.size() < most * static_cast<std::size_t>(laneCount))
        out.stats.resize(most * static_cast<std::size_t>(laneCount));
    std::size_t piece = 0;
    for (int64_t done = 0; done < rows; ++piece) {
        const int64_t x = first + done, w = WidthAt(x);
        const int64_t n = std::min(rows - done, (x / w + 1) * w - x);
        const std::size_t skip = static_cast<std::size_t>(done) * stride;
        const std::size_t at = piece * static_cast<std::size_t>(laneCount);
        const unsigned char* from[kMaxBinLanes];
        for (int lane = 0; lane < laneCount; ++lane) from[lane] = lanes[lane] + skip;
        BinStats::OfLanes(from, laneCount, stride, n, out.stats.data() + at);
        done += n;
    }
}
