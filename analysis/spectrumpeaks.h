// The strongest peaks of an amplitude spectrum, each at a frequency between bins: a resonance
// seldom sits on a bin.
#pragma once

#include <vector>

#include "analysis/spectrum.h"

struct SpectrumPeak {
    double frequency;  // in the spectrum's unit (Hz or cycles per record)
    double amplitude;  // linear
};

// Local maxima above both neighbours (0 Hz, the mean, is never one), strongest first, at most
// `count`. The frequency and amplitude come from a parabola through the logarithms of the bin
// and its two neighbours, exact for a Gaussian main lobe and within a few hundredths of a bin for
// the windows offered.
std::vector<SpectrumPeak> FindPeaks(const Spectrum& s, std::size_t count = 10);
