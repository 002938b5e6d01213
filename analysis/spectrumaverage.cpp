/*
 * Averages amplitude spectra by power: Add sums each bin's squared amplitude, and Result returns
 * each bin's root mean square, with the first spectrum's frequencies and bin width.
 */
#include "analysis/spectrumaverage.h"

#include <cmath>

void SpectrumAverage::Add(const Spectrum& s) {
    // A spectrum with another bin count or bin width starts the average afresh, so unlike bins are
    // never summed together.
    if (count_ > 0 && (s.amplitudes.size() != sumSquares_.size() || s.binWidth != first_.binWidth))
        Clear();
    if (count_ == 0) {
        first_.frequencies = s.frequencies;
        first_.binWidth = s.binWidth;
        sumSquares_.assign(s.amplitudes.size(), 0.0);
    }
    for (std::size_t k = 0; k < sumSquares_.size(); ++k)
        sumSquares_[k] += s.amplitudes[k] * s.amplitudes[k];
    ++count_;
}

Spectrum SpectrumAverage::Result() const {
    Spectrum r;
    if (count_ == 0) return r;
    r.frequencies = first_.frequencies;
    r.binWidth = first_.binWidth;
    r.amplitudes.resize(sumSquares_.size());
    for (std::size_t k = 0; k < sumSquares_.size(); ++k)
        r.amplitudes[k] = std::sqrt(sumSquares_[k] / static_cast<double>(count_));
    return r;
}

void SpectrumAverage::Clear() {
    count_ = 0;
    first_ = Spectrum{};
    sumSquares_.clear();
}
