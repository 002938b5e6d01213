// Successive spectra of one length averaged into one: the noise floor settles to its mean level
// while a steady line stays where it is.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/amplitudes.h"

// Power (RMS) averaging, as a spectrum analyser does: the root of the mean of the squared
// amplitudes, so an averaged sine still reads its amplitude and noise its RMS per bin, whatever
// the phases.
class SpectrumAverage {
  public:
    // A spectrum of another length, bin width or window than those before starts the average
    // over.
    void Add(const Spectrum& s);
    int64_t Count() const { return count_; }
    // The average so far (empty before the first Add).
    Spectrum Result() const;
    void Clear();

  private:
    int64_t count_ = 0;
    Spectrum first_;  // frequencies and bin width
    std::vector<double> sumSquares_;
    std::vector<double> sumSquaresWithoutMean_;
};
