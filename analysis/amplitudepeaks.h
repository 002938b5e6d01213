// The strongest peaks of an amplitude spectrum, each at a frequency between bins: a resonance
// seldom sits on a bin.
#pragma once

#include <vector>

#include "analysis/amplitudes.h"

struct SpectrumPeak {
    double frequency;  // in the spectrum's unit (Hz or cycles per record)
    double amplitude;  // linear
};

// Local maxima above both neighbours (0 Hz, the mean, is never one, nor its leakage), strongest
// first, at most `count`. The frequency comes from a parabola through the logarithms of the bin
// and its two neighbours: within a few hundredths of a bin for the Hann, Hamming and
// Blackman-Harris windows, a quarter for the others. So does the amplitude, except under the
// flat top, whose bin is already right.
std::vector<SpectrumPeak> FindPeaks(const Spectrum& s, std::size_t count = 10);
