#include "analysis/windowfunction.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

struct Entry {
    WindowFunction window;
    std::string_view name;
    // Cosine-sum coefficients: w[n] = sum_k (-1)^k a_k cos(2 pi k n / N).
    std::array<double, 5> a;
};

// Hamming's 0.54/0.46; Blackman-Harris: the 4-term, -92 dB side lobes; flat-top: the 5-term
// window whose amplitude error between bins stays below 0.01 dB.
constexpr std::array<Entry, 5> kWindows{{
    {WindowFunction::Rectangular, "rectangular", {1, 0, 0, 0, 0}},
    {WindowFunction::Hann, "hann", {0.5, 0.5, 0, 0, 0}},
    {WindowFunction::Hamming, "hamming", {0.54, 0.46, 0, 0, 0}},
    {WindowFunction::BlackmanHarris, "blackman-harris", {0.35875, 0.48829, 0.14128, 0.01168, 0}},
    {WindowFunction::FlatTop,
     "flat-top",
     {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}},
}};

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view WindowName(WindowFunction w) {
    return kWindows[static_cast<std::size_t>(w)].name;
}

std::optional<WindowFunction> WindowByName(std::string_view name) {
    for (const Entry& e : kWindows) {
        if (e.name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = Lower(name[i]) == e.name[i];
        if (same) return e.window;
    }
    return std::nullopt;
}

std::string_view WindowNames() {
    return "rectangular, hann, hamming, blackman-harris, flat-top";
}

std::vector<double> CosineTerms(WindowFunction w) {
    const std::array<double, 5>& a = kWindows[static_cast<std::size_t>(w)].a;
    std::vector<double> terms(a.begin(), a.end());
    while (terms.size() > 1 && terms.back() == 0) terms.pop_back();
    return terms;
}

std::vector<double> WindowCoefficients(WindowFunction w, int64_t n) {
    const std::array<double, 5>& a = kWindows[static_cast<std::size_t>(w)].a;
    std::vector<double> c(static_cast<std::size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        double v = a[0];
        for (int k = 1; k < 5 && a[k] != 0; ++k) {
            // k*i taken modulo n keeps the cosine's argument small, so a long window stays
            // exactly periodic.
            const double phase =
                2 * std::numbers::pi * static_cast<double>((k * i) % n) / static_cast<double>(n);
            v += (k % 2 ? -a[k] : a[k]) * std::cos(phase);
        }
        c[static_cast<std::size_t>(i)] = v;
    }
    return c;
}
