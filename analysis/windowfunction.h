// The window functions a spectrum can take, all periodic (DFT-even: w[n] over n = 0..N-1 is one
// period of the N+1-point symmetric window without its last point), the form that keeps a sine
// on a bin on that bin.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

enum class WindowFunction { Rectangular, Hann, Hamming, BlackmanHarris, FlatTop };

// "rectangular", "hann", "hamming", "blackman-harris", "flat-top".
std::string_view WindowName(WindowFunction w);
// The names above, case-insensitive; nullopt for any other.
std::optional<WindowFunction> WindowByName(std::string_view name);
// The names above joined by ", ", for a message.
std::string_view WindowNames();

// The cosine-sum coefficients a_0, a_1, ... (w[n] = sum_k (-1)^k a_k cos(2 pi k n / N)); each
// term's transform lies on bins 0 and +-k alone, so a constant leaks into bins 1..K only.
std::vector<double> CosineTerms(WindowFunction w);

// The N coefficients.
std::vector<double> WindowCoefficients(WindowFunction w, int64_t n);
