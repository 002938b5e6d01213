#include "analysis/amplitudepeaks.h"

#include <algorithm>
#include <cmath>

std::vector<SpectrumPeak> FindPeaks(const Spectrum& s, std::size_t count) {
    // The first bins without the mean (0 at 0 Hz) where the spectrum has them, so the mean and
    // its leakage make no peak.
    std::vector<double> a = s.amplitudes;
    std::copy(s.withoutMean.begin(), s.withoutMean.end(), a.begin());
    const std::size_t bins = a.size();
    // Below this a bump is the transform's rounding (a few ulps of the largest bin), not a line.
    const double floor =
        bins == 0 ? 0 : 1e-12 * *std::max_element(s.amplitudes.begin(), s.amplitudes.end());
    std::vector<std::size_t> at;
    for (std::size_t k = 1; k < bins; ++k) {
        if (!(a[k] > floor)) continue;
        const bool aboveLeft = a[k] > a[k - 1];
        const bool aboveRight = k + 1 == bins || a[k] > a[k + 1];
        if (aboveLeft && aboveRight) at.push_back(k);
    }
    const std::size_t kept = std::min(count, at.size());
    std::partial_sort(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(kept), at.end(),
                      [&](std::size_t l, std::size_t r) { return a[l] > a[r]; });
    std::vector<SpectrumPeak> peaks;
    peaks.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const std::size_t k = at[i];
        double offset = 0;
        double amplitude = a[k];
        if (k + 1 < bins && a[k - 1] > 0 && a[k + 1] > 0) {
            const double l = std::log(a[k - 1]), c = std::log(a[k]), r = std::log(a[k + 1]);
            const double curve = l - 2 * c + r;  // < 0 at a strict maximum
            offset = 0.5 * (l - r) / curve;
            // The flat top's bin already reads the amplitude to 0.01 dB; a parabola through its
            // flat lobe would overshoot.
            if (s.window != WindowFunction::FlatTop)
                amplitude = std::exp(c - 0.25 * (l - r) * offset);
        }
        peaks.push_back({(static_cast<double>(k) + offset) * s.binWidth, amplitude});
    }
    return peaks;
}
