/*
 * Keeps per-bin sums of squared amplitudes over successive spectra, both for the whole spectrum
 * and for the mean-free bins, and Result turns each sum into the root of its mean over the count.
 * The first spectrum added sets the frequencies, bin width and window that every result carries.
 */
#include "analysis/amplitudeaverage.h"

#include <cmath>

void SpectrumAverage::Add(const Spectrum& s) {
    // A spectrum that differs from the first in length, bin width or window clears the sums, so it
    // becomes the new first.
    if (count_ > 0 && (s.amplitudes.size() != sumSquares_.size() || s.binWidth != first_.binWidth ||
                       s.window != first_.window))
        Clear();
    if (count_ == 0) {
        first_.frequencies = s.frequencies;
        first_.binWidth = s.binWidth;
        first_.window = s.window;
        sumSquares_.assign(s.amplitudes.size(), 0.0);
        sumSquaresWithoutMean_.assign(s.withoutMean.size(), 0.0);
    }
    for (std::size_t k = 0; k < sumSquares_.size(); ++k)
        sumSquares_[k] += s.amplitudes[k] * s.amplitudes[k];
    // Bounded by both sizes, so a shorter withoutMean adds nothing past its end.
    for (std::size_t k = 0; k < sumSquaresWithoutMean_.size() && k < s.withoutMean.size(); ++k)
        sumSquaresWithoutMean_[k] += s.withoutMean[k] * s.withoutMean[k];
    ++count_;
}

Spectrum SpectrumAverage::Result() const {
    Spectrum r;
    if (count_ == 0) return r;
    r.frequencies = first_.frequencies;
    r.binWidth = first_.binWidth;
    r.window = first_.window;
    const auto root = [&](const std::vector<double>& sums) {
        std::vector<double> out(sums.size());
        for (std::size_t k = 0; k < sums.size(); ++k)
            out[k] = std::sqrt(sums[k] / static_cast<double>(count_));
        return out;
    };
    r.amplitudes = root(sumSquares_);
    r.withoutMean = root(sumSquaresWithoutMean_);
    return r;
}

void SpectrumAverage::Clear() {
    count_ = 0;
    first_ = Spectrum{};
    sumSquares_.clear();
    sumSquaresWithoutMean_.clear();
}
