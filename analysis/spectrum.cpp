#include "analysis/spectrum.h"

#include <cmath>
#include <complex>

std::optional<int64_t> SpectrumAnalyzer::Compute(const double* values, int64_t n,
                                                 const SpectrumOptions& o, Spectrum& out) {
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(values[i])) return i;
    if (n < 1) {
        out = Spectrum{};
        return std::nullopt;
    }
    if (static_cast<int64_t>(scaled_.size()) != n || scaledWindow_ != o.window) {
        scaled_ = WindowCoefficients(o.window, n);
        double sum = 0;
        for (const double w : scaled_) sum += w;
        // Coherent gain sum/N: the bins of the one-sided spectrum carry half of each sine's
        // amplitude times the window's sum, hence 2/sum; 0 Hz and Nyquist are halved below.
        for (double& w : scaled_) w *= 2 / sum;
        scaledWindow_ = o.window;
    }
    RealFft& fft = plans_.For(n);
    double* in = fft.Input();
    for (int64_t i = 0; i < n; ++i) in[i] = values[i] * scaled_[static_cast<std::size_t>(i)];
    fft.Run();

    const int64_t bins = n / 2 + 1;
    const std::complex<double>* x = fft.Output();
    out.amplitudes.resize(static_cast<std::size_t>(bins));
    out.frequencies.resize(static_cast<std::size_t>(bins));
    out.binWidth = 1 / (static_cast<double>(n) * (o.period > 0 ? o.period : 1));
    for (int64_t k = 0; k < bins; ++k) {
        out.amplitudes[static_cast<std::size_t>(k)] = std::abs(x[k]);
        out.frequencies[static_cast<std::size_t>(k)] = static_cast<double>(k) * out.binWidth;
    }
    // 0 Hz, and the Nyquist bin of an even length, have no mirror image.
    out.amplitudes.front() *= 0.5;
    if (n % 2 == 0 && bins > 1) out.amplitudes.back() *= 0.5;
    return std::nullopt;
}

double Decibels(double amplitude) {
    return 20 * std::log10(amplitude);
}
