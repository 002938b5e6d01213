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

// The N coefficients.
std::vector<double> WindowCoefficients(WindowFunction w, int64_t n);
