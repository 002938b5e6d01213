#include "analysis/amplitudes.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

std::optional<int64_t> SpectrumAnalyzer::Compute(const double* values, int64_t n,
                                                 const SpectrumOptions& o, Spectrum& out) {
    if (n < 1) {
        out = Spectrum{};
        return std::nullopt;
    }
    if (static_cast<int64_t>(scaled_.size()) != n || scaledWindow_ != o.window) {
        // One value has no shape to window (and the Hann window of one point is 0): it is its
        // own mean.
        scaled_ = n == 1 ? std::vector<double>{1.0} : WindowCoefficients(o.window, n);
        double sum = 0;
        for (const double w : scaled_) sum += w;
        // Coherent gain sum/N: the bins of the one-sided spectrum carry half of each sine's
        // amplitude times the window's sum, hence 2/sum; 0 Hz and Nyquist are halved below.
        for (double& w : scaled_) w *= 2 / sum;
        scaledWindow_ = o.window;
    }
    RealFft& fft = plans_.For(n);
    double* in = fft.Input();
    // x * 0 is 0 for a finite x and NaN for any other: one pass windows the values and finds
    // whether one is not finite, and the values are read from memory once.
    double probe = 0, largest = 0;
    for (int64_t i = 0; i < n; ++i) {
        in[i] = values[i] * scaled_[static_cast<std::size_t>(i)];
        probe += values[i] * 0.0;
        largest = std::max(largest, std::abs(values[i]));
    }
    if (probe != 0)
        for (int64_t i = 0; i < n; ++i)
            if (!std::isfinite(values[i])) return i;
    // Values near the largest double would overflow the transform's sums: they are taken at
    // 2^-64 of their size (exact, a power of two) and the amplitudes given back at full size.
    int shift = 0;
    if (largest > 0x1p1000) {
        shift = 64;
        for (int64_t i = 0; i < n; ++i)
            in[i] = std::ldexp(values[i], -shift) * scaled_[static_cast<std::size_t>(i)];
    }
    fft.Run();

    const int64_t bins = n / 2 + 1;
    const std::complex<double>* x = fft.Output();
    out.amplitudes.resize(static_cast<std::size_t>(bins));
    out.frequencies.resize(static_cast<std::size_t>(bins));
    out.binWidth = 1 / (static_cast<double>(n) * (o.period > 0 ? o.period : 1));
    for (int64_t k = 0; k < bins; ++k) {
        // The plain root of the squares, several times faster than std::abs's hypot; hypot only
        // where the squares would overflow or lose precision near the subnormal range.
        const double re = x[k].real(), im = x[k].imag();
        double m = std::sqrt(re * re + im * im);
        if (!(m > 1e-150 && m < 1e150)) m = std::hypot(re, im);
        out.amplitudes[static_cast<std::size_t>(k)] = m;
        out.frequencies[static_cast<std::size_t>(k)] = static_cast<double>(k) * out.binWidth;
    }
    // The scaled window's transform is 2 at bin 0 and (-1)^k a_k / a_0 at bin k <= K; the
    // windowed mean X[0]/2 times it is what the mean puts into each of those bins.
    const std::vector<double> terms = CosineTerms(o.window);
    const double mean = x[0].real() / 2;
    // Below 2K+1 values the window's bins +k and -k fold onto each other: no correction there.
    const auto lobe = static_cast<int64_t>(terms.size());
    out.withoutMean.assign(n >= 2 * lobe - 1 ? static_cast<std::size_t>(lobe) : 0, 0.0);
    for (std::size_t k = 1; k < out.withoutMean.size(); ++k)
        out.withoutMean[k] = std::abs(x[k] - mean * (k % 2 ? -1 : 1) * terms[k] / terms[0]);
    out.window = o.window;
    // 0 Hz, and the Nyquist bin of an even length, have no mirror image.
    out.amplitudes.front() *= 0.5;
    if (n % 2 == 0 && bins > 1) out.amplitudes.back() *= 0.5;
    if (shift != 0) {
        for (double& a : out.amplitudes) a = std::ldexp(a, shift);
        for (double& a : out.withoutMean) a = std::ldexp(a, shift);
    }
    return std::nullopt;
}

double Decibels(double amplitude) {
    return 20 * std::log10(amplitude);
}
