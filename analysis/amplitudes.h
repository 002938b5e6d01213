// The single-sided amplitude spectrum of a lane's values: windowed, transformed with FFTW and
// scaled by the window's coherent gain, so that a sine of amplitude A on a bin shows as A and
// the mean shows as the value at 0 Hz, whichever the window.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/fftplancache.h"
#include "analysis/windowfunction.h"

struct SpectrumOptions {
    WindowFunction window = WindowFunction::Hann;
    // Seconds per record; 0: frequencies in cycles per record.
    double period = 0;
};

struct Spectrum {
    // N/2+1 bins from 0 to the Nyquist frequency, bin k at k / (N period) Hz, or at k / N cycles
    // per record without a period.
    std::vector<double> frequencies;
    // Linear, in the lane's unit.
    std::vector<double> amplitudes;
    double binWidth = 0;
    WindowFunction window = WindowFunction::Rectangular;
    // Bins 0..K again, those the mean leaks into through a window of cosine terms up to K, with
    // the windowed mean taken out (0 at 0 Hz): a mean of 5 under a Hann window shows 5 at 0 Hz
    // and 5 again in bin 1, which is no line of the signal. Empty below 2K+1 values.
    std::vector<double> withoutMean;
};

// The spectrum of N values, N >= 1. Keeps its plans and the last window's coefficients between
// calls: one per consumer (a pane, a command), used from one thread at a time.
class SpectrumAnalyzer {
  public:
    // `plans`: how many lengths' plans are kept.
    explicit SpectrumAnalyzer(std::size_t plans = 4) : plans_(plans) {}
    // nullopt once `out` holds the spectrum; else the index of the first value that is not
    // finite, and `out` is left as it was: one NaN or infinity would spread over every bin, so
    // such a stretch has no spectrum.
    std::optional<int64_t> Compute(const double* values, int64_t n, const SpectrumOptions& o,
                                   Spectrum& out);

  private:
    FftPlanCache plans_;
    WindowFunction scaledWindow_ = WindowFunction::Rectangular;
    std::vector<double> scaled_;  // the window times 2 / sum(window)
};

// 20 log10(amplitude), dB relative to one unit of the lane; 0 gives -inf.
double Decibels(double amplitude);
